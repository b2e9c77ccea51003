#include "core/PermissionsManager.h"

#include "support/AppLog.h"
#include "core/AppRelauncher.h"
#include "core/PermissionProbe.h"
#include "core/SystemPermissionProbe.h"
#include "support/SharedInstance.h"

#include <QCoreApplication>

namespace {}  // namespace

PermissionsManager::PermissionsManager(std::shared_ptr<PermissionProbe> probe, QObject *parent)
    : QObject(parent), m_probe(std::move(probe)) {
    m_startNewInstance = [] {
        return AppRelauncher::startAfterExit(QCoreApplication::applicationFilePath(),
                                             QCoreApplication::applicationPid());
    };
    m_quit = [] { QCoreApplication::quit(); };
}

bool PermissionsManager::checkNow(Permission permission) const {
    if (permission == Permission::appManagement) return true;
    return m_probe->check(permission).granted;
}

void PermissionsManager::refresh() {
    QMap<Permission, bool> granted;
    QMap<Permission, QString> causes;
    for (const Permission permission : allPermissions()) {
        // Nothing on this system controls installing or changing apps.
        const PermissionProbe::Outcome outcome =
            permission == Permission::appManagement ? PermissionProbe::Outcome{true, {}} : m_probe->check(permission);
        granted.insert(permission, outcome.granted);
        if (!outcome.granted) causes.insert(permission, outcome.cause);
        // Log what is missing and why when that changes, not on every refresh.
        if (!outcome.granted && (m_granted.value(permission, true) || m_causes.value(permission) != outcome.cause)) {
            logg(LogArea::app,
                 QStringLiteral("permission missing — %1: %2").arg(permissionRawValue(permission), outcome.cause));
        }
    }

    const bool screenWasMissing =
        m_granted.contains(Permission::screenRecording) && !m_granted.value(Permission::screenRecording);
    m_granted = granted;
    m_causes = causes;
    if (screenWasMissing && granted.value(Permission::screenRecording) && !m_needsRelaunch) {
        m_needsRelaunch = true;
        Q_EMIT needsRelaunchChanged();
    }
    Q_EMIT grantedChanged();
}

void PermissionsManager::request(Permission permission) {
    logg(LogArea::app, QStringLiteral("permission requested — ") + permissionRawValue(permission));
    switch (permission) {
        case Permission::screenRecording:
        case Permission::accessibility:
            // No prompt to show: the guide explains what to change, and the
            // refresh publishes the state either way.
            if (!checkNow(permission)) openSettings(permission);
            refresh();
            break;
        case Permission::microphone:
        case Permission::camera:
            if (checkNow(permission)) {
                refresh();
            } else {
                openSettings(permission);
            }
            break;
        case Permission::appManagement:
            openSettings(permission);
            break;
    }
}

void PermissionsManager::openSettings(Permission permission) {
    Q_EMIT settingsGuideRequested(permission);
}

void PermissionsManager::relaunch() {
    if (!m_startNewInstance || !m_startNewInstance()) {
        logg(LogArea::app, QStringLiteral("relaunch failed — new instance did not start"));
    }
    // Quit later on the main thread whatever the outcome.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_quit) m_quit();
        },
        Qt::QueuedConnection);
}

void PermissionsManager::setRelaunchHooks(std::function<bool()> startNewInstance, std::function<void()> quit) {
    m_startNewInstance = std::move(startNewInstance);
    m_quit = std::move(quit);
}
