/*
 * Binds the permissions wording to a live row: update() reads grants and causes from the manager,
 * once at construction and again on each grantedChanged.
 */
#include "windows/preferences/PermissionsSummaryRow.h"

#include "core/AppEvents.h"
#include "core/PermissionsManager.h"
#include "windows/preferences/PermissionsSummary.h"

#include <QPushButton>

PermissionsSummaryRow::PermissionsSummaryRow(PermissionsManager *permissions, AppEvents &events, QWidget *parent)
    : SettingsRow(QStringLiteral("System Permissions"), QString(), new QPushButton, parent),
      m_permissions(permissions),
      m_button(static_cast<QPushButton *>(control())) {
    // The lambda keeps a reference to events, which must therefore outlive the button.
    connect(m_button, &QPushButton::clicked, this, [&events] { Q_EMIT events.openOnboardingWindow(); });
    if (m_permissions) {
        // Connected before the sound check is requested, so a change signalled during that call is
        // not missed.
        connect(m_permissions, &PermissionsManager::grantedChanged, this, &PermissionsSummaryRow::update);
        m_permissions->wantSoundCheck();
    }
    update();
}

void PermissionsSummaryRow::update() {
    // Without a manager the map is empty, which reads as nothing granted.
    const QMap<Permission, bool> granted = m_permissions ? m_permissions->granted() : QMap<Permission, bool>();
    QMap<Permission, QString> causes;
    if (m_permissions) {
        for (Permission permission : allPermissions())
            causes.insert(permission, m_permissions->denialCause(permission));
    }
    setSubtitle(PermissionsSummary::subtitle(granted, causes));
    m_button->setText(PermissionsSummary::buttonTitle(granted));
}
