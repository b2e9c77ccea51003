#pragma once

#include "windows/preferences/ShortcutKeys.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class AppEvents;
class GlobalHotKeyManager;
class QLabel;
class SettingsModel;
class ShortcutCapsule;

// One of the six global shortcuts the editor rebinds.
struct HotkeyRow {
    QString id;
    QString icon;
    QString label;
    int defaultKeyCode = 0;
    int defaultModifiers = 0;
    int (SettingsModel::*keyCode)() const = nullptr;
    void (SettingsModel::*setKeyCode)(int) = nullptr;
    int (SettingsModel::*modifiers)() const = nullptr;
    void (SettingsModel::*setModifiers)(int) = nullptr;
    QString action;  // what `quibra --action` calls it
};

// The "Global Shortcuts" card: a row per shortcut with a capsule that shows
// the combination and, clicked, listens for a new one, and a reset button.
// A new combination needs two modifiers and must not clash with the other
// five; it is stored at once and announced with hotkeysDidChange, on which
// the shell registers the shortcuts again.
//
// While a row listens, every key press in this window goes to it (nothing
// else in the window acts on Return, Tab or Escape), and the application's
// own global shortcuts are released so a combination they hold can be
// pressed here; they are registered again when listening ends.
class EditableShortcutsCard : public QWidget {
    Q_OBJECT
public:
    EditableShortcutsCard(SettingsModel &settings, AppEvents &events, GlobalHotKeyManager *hotKeys,
                          QWidget *parent = nullptr);
    ~EditableShortcutsCard() override;

    static std::vector<HotkeyRow> rows();

    void startRecording(const QString &id);
    void stopRecording();
    // Validates and stores; true when stored.
    bool attemptCommit(const HotkeyRow &row, qint64 keyCode, qint64 modifiers);
    void reset(const QString &id);

    std::optional<QString> recordingID() const { return m_recordingID; }
    std::optional<QString> conflictMessage() const { return m_conflictMessage; }
    // The text a row's capsule shows.
    QString capsuleText(const QString &id) const;
    ShortcutCapsule *capsule(const QString &id) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleKeyPress(int qtKey, quint32 keysym, Qt::KeyboardModifiers modifiers);
    void setConflictMessage(std::optional<QString> message);
    void refresh();
    std::vector<ShortcutKeys::Binding> bindings() const;

    SettingsModel &m_settings;
    AppEvents &m_events;
    GlobalHotKeyManager *m_hotKeys;
    std::optional<QString> m_recordingID;
    std::optional<QString> m_conflictMessage;
    bool m_filterInstalled = false;
    bool m_hotKeysReleased = false;
    std::vector<ShortcutCapsule *> m_capsules;
    QLabel *m_message = nullptr;
};
