#pragma once

#include "windows/preferences/SettingsCard.h"

class AppEvents;
class PermissionsManager;
class QPushButton;

// "System Permissions": which grants are missing, following every refresh
// of the permissions manager (the shell refreshes it whenever the
// application becomes active), and a button that opens the onboarding
// window where they are granted.
class PermissionsSummaryRow : public SettingsRow {
    Q_OBJECT
public:
    PermissionsSummaryRow(PermissionsManager *permissions, AppEvents &events, QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }

private:
    void update();

    PermissionsManager *m_permissions;
    QPushButton *m_button;
};
