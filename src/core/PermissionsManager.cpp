#include "core/PermissionsManager.h"

#include "support/AppLog.h"
#include "core/AppRelauncher.h"
#include "core/PermissionProbe.h"
#include "support/SerialQueue.h"
#include "support/SharedInstance.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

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

PermissionsManager::~PermissionsManager() {
    forgetShared(this);
    // Waits for a running check; its result is dropped with this object.
    m_worker.reset();
}

PermissionsManager::Reading PermissionsManager::read(PermissionProbe &probe, bool withSound, const Reading &last) {
    Reading reading;
    for (const Permission permission : allPermissions()) {
        PermissionProbe::Outcome outcome{true, {}};
        if (permission == Permission::microphone && !withSound) {
            outcome = {last.granted.value(permission, true), last.causes.value(permission)};
        } else if (permission != Permission::appManagement) {
            // Nothing on this system controls installing or changing apps.
            outcome = probe.check(permission);
        }
        reading.granted.insert(permission, outcome.granted);
        if (!outcome.granted) reading.causes.insert(permission, outcome.cause);
    }
    return reading;
}

void PermissionsManager::refresh() {
    ++m_readings;
    publish(read(*m_probe, m_soundWanted, published()));
}

void PermissionsManager::wantSoundCheck() {
    if (std::exchange(m_soundWanted, true)) return;
    refreshInBackground();
}

void PermissionsManager::refreshInBackground() {
    if (m_backgroundRefreshes > 0) {
        m_refreshAgain = true;
        return;
    }
    if (!m_worker) m_worker = std::make_unique<SerialQueue>(QStringLiteral("com.quibra.permissions"));
    ++m_backgroundRefreshes;
    const std::shared_ptr<PermissionProbe> probe = m_probe;
    QPointer<PermissionsManager> self(this);
    const quint64 started = ++m_readings;
    m_worker->async([probe, self, started, withSound = m_soundWanted, last = published()] {
        const Reading reading = read(*probe, withSound, last);
        QMetaObject::invokeMethod(
            self,
            [self, reading, started] {
                if (!self) return;
                --self->m_backgroundRefreshes;
                // A refresh on this thread read the grants meanwhile: this
                // reading is older than what is published.
                if (self->m_readings == started) self->publish(reading);
                if (std::exchange(self->m_refreshAgain, false)) {
                    self->refreshInBackground();
                    return;
                }
                for (const Permission asked : std::exchange(self->m_guidesAfterReading, {}))
                    if (!self->isGranted(asked)) self->openSettings(asked);
            },
            Qt::QueuedConnection);
    });
}

void PermissionsManager::publish(const Reading &reading) {
    for (const Permission permission : allPermissions()) {
        const bool granted = reading.granted.value(permission);
        const QString cause = reading.causes.value(permission);
        // Log what is missing and why when that changes, not on every refresh.
        if (!granted && (m_granted.value(permission, true) || m_causes.value(permission) != cause)) {
            logg(LogArea::app,
                 QStringLiteral("permission missing — %1: %2").arg(permissionRawValue(permission), cause));
        }
    }

    const bool screenWasMissing =
        m_granted.contains(Permission::screenRecording) && !m_granted.value(Permission::screenRecording);
    m_granted = reading.granted;
    m_causes = reading.causes;
    if (screenWasMissing && m_granted.value(Permission::screenRecording) && !m_needsRelaunch) {
        m_needsRelaunch = true;
        Q_EMIT needsRelaunchChanged();
    }
    Q_EMIT grantedChanged();
}

void PermissionsManager::request(Permission permission) {
    logg(LogArea::app, QStringLiteral("permission requested — ") + permissionRawValue(permission));
    if (permission == Permission::microphone) m_soundWanted = true;
    switch (permission) {
        case Permission::screenRecording:
        case Permission::accessibility:
            // No prompt to show: the guide explains what to change, and the
            // reading publishes the state either way. It runs on the worker:
            // in a Wayland session it asks the desktop portal, which may be
            // slow to answer; the guide opens once it says the grant is
            // still missing.
            m_guidesAfterReading.insert(permission);
            refreshInBackground();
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
