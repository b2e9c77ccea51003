#pragma once

#include "support/SharedInstance.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HotKeyBackend;
struct HotKeyName;

// System-wide keyboard shortcuts that work while another application is in
// front. Each registration takes a fresh id (never reused in the process),
// keeps its action, and runs the action later on the main thread when the
// combination is pressed. Shortcuts are given as stored key codes and
// modifier masks (control 0x1000, option 0x800, shift 0x200, command 0x100);
// the backend turns them into the display server's keys.
class GlobalHotKeyManager : public QObject, public LentShared<GlobalHotKeyManager> {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit GlobalHotKeyManager(std::shared_ptr<HotKeyBackend> backend, QObject *parent = nullptr);
    ~GlobalHotKeyManager() override;  // releases every registration

    // True when the combination is now ours; false (and logged with the
    // real cause) when it could not be taken. Main thread.
    // `name` says what the combination is for, to desktops that show it.
    bool registerHotKey(qint64 keyCode, quint32 modifiers, Action block, const HotKeyName &name);
    bool registerHotKey(qint64 keyCode, quint32 modifiers, Action block);
    // The same for a combination held only for a while: the id to release
    // it with, or none when it could not be taken.
    std::optional<quint32> registerHotKeyID(qint64 keyCode, quint32 modifiers, Action block);
    std::optional<quint32> registerHotKeyID(qint64 keyCode, quint32 modifiers, Action block, const HotKeyName &name);
    // Releases one registration and forgets its action; unknown ids (also
    // ones unregisterAll() already dropped) are ignored. Main thread.
    void unregisterHotKey(quint32 id);
    // Removes every registration and forgets every action. Main thread.
    void unregisterAll();
    // Calls `ready` on the main thread once registering answers without
    // waiting for the display server (at once, unless the backend is still
    // opening its connection).
    void whenReady(std::function<void()> ready);

    // "A", "Space", … for the 41 named keys; "Key N" for any other code.
    static QString keyCodeToString(qint64 keyCode);
    // "Ctrl+Alt+Shift+Super+C" with the modifiers the mask holds, in that
    // order; a mask outside 0…4294967295 shows no modifiers.
    static QString displayString(qint64 keyCode, qint64 modifiers);

    // State for diagnostics and tests.
    quint32 nextID() const;
    std::vector<quint32> actionIDs() const;
    std::vector<quint32> registeredIDs() const;

Q_SIGNALS:
    // The desktop refused, after registration, the shortcuts of these names
    // (a desktop that asks the user first). Main thread.
    void refusedByDesktop(const QStringList &names);

private:
    void handlePress(quint32 id);
    std::optional<Action> lookupBlock(quint32 id) const;

    std::shared_ptr<HotKeyBackend> m_backend;
    // Guards the tables below; never held while an action runs.
    mutable std::mutex m_lock;
    std::map<quint32, Action> m_hotKeys;
    std::vector<quint32> m_hotKeyRefs;  // ids whose combination the backend holds
    quint32 m_nextID = 1;
};
