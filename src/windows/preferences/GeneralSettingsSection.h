#pragma once

#include "windows/preferences/PreferencesServices.h"

#include <QWidget>

class DesktopShortcutsPanel;
class EditableShortcutsCard;
class PermissionsSummaryRow;
class SaveLocationRow;
class SettingsCard;
class SettingsRow;

// The General tab: permissions, launch at login, the save folder, text
// recognition, notification sounds and the global shortcuts. Switching on
// automatic saving adopts the images already in the save folder at once;
// switching on text recognition makes the vault read the captures that
// were never read (the store does that itself when the setting changes).
class GeneralSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsSection(const PreferencesServices &services, QWidget *parent = nullptr);

    SettingsRow *row(const QString &title) const;
    SaveLocationRow *saveLocationRow() const { return m_saveLocation; }
    EditableShortcutsCard *shortcuts() const { return m_shortcuts; }
    // Present where the desktop must run our shortcuts (Wayland).
    DesktopShortcutsPanel *desktopShortcuts() const { return m_desktopShortcuts; }
    PermissionsSummaryRow *permissionsRow() const { return m_permissions; }
    // The line under "Read Text in Captures" about how captures are named,
    // while it is shown.
    QString namingLine() const;

private:
    void updateNamingLine();

    const PreferencesServices &m_services;
    PermissionsSummaryRow *m_permissions = nullptr;
    SaveLocationRow *m_saveLocation = nullptr;
    EditableShortcutsCard *m_shortcuts = nullptr;
    DesktopShortcutsPanel *m_desktopShortcuts = nullptr;
    SettingsCard *m_recognitionCard = nullptr;
    QWidget *m_namingDivider = nullptr;
    QWidget *m_namingLine = nullptr;
    class QLabel *m_namingText = nullptr;
};
