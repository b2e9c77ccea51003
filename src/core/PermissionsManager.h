#pragma once

#include "support/SharedInstance.h"

#include "core/Permission.h"

#include <QMap>
#include <QSet>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PermissionProbe;
class SerialQueue;

// The state of the grants the application depends on, as of the last
// refresh, published for the status menu, start-up and the onboarding and
// preferences windows. Nothing here prompts: where the user has to change
// something, the in-app permissions guide opens at the grant's section.
// Main thread only.
class PermissionsManager : public QObject, public LentShared<PermissionsManager> {
    Q_OBJECT
    Q_PROPERTY(bool needsRelaunch READ needsRelaunch NOTIFY needsRelaunchChanged)
    Q_PROPERTY(bool needsOnboarding READ needsOnboarding NOTIFY grantedChanged)
public:
    explicit PermissionsManager(std::shared_ptr<PermissionProbe> probe, QObject *parent = nullptr);
    ~PermissionsManager() override;

    // Empty until the first refresh, then always all five grants. The
    // microphone's is read only once wantSoundCheck() was called: until then
    // it counts as granted (a take leaves out a microphone that doesn't
    // open), as nothing has said otherwise.
    QMap<Permission, bool> granted() const { return m_granted; }
    // A missing entry counts as not granted.
    bool isGranted(Permission permission) const { return m_granted.value(permission, false); }
    bool screenRecordingGranted() const { return isGranted(Permission::screenRecording); }
    // Why a grant was missing at the last refresh; empty when granted.
    QString denialCause(Permission permission) const { return m_causes.value(permission); }
    // Screen recording just became available: the onboarding window offers a restart.
    bool needsRelaunch() const { return m_needsRelaunch; }
    bool needsOnboarding() const { return !screenRecordingGranted(); }

    // Checks one grant now without publishing anything (the capture
    // commands ask at the moment of the command).
    bool checkNow(Permission permission) const;

    // Re-reads every grant and publishes them (observers hear of it even
    // when nothing changed).
    void refresh();
    // The same with the checks on a worker thread, published here once they
    // are done: a sound server that is slow to answer never stalls the
    // caller (the shell refreshes this way each time the application
    // becomes active). A refresh asked for while one runs runs once more
    // after it.
    void refreshInBackground();
    bool isRefreshingInBackground() const { return m_backgroundRefreshes > 0; }
    // Refreshes include the microphone from now on (opening the sound
    // server loads its client into the process, which an application that
    // never records needn't carry); the first call reads the grants in the
    // background. Called by what records or shows the microphone's grant.
    void wantSoundCheck();
    bool wantsSoundCheck() const { return m_soundWanted; }
    // The user asked for a grant: refreshes it, or opens the guide when the
    // user has to change something.
    void request(Permission permission);
    // Opens the permissions guide at the grant's section.
    void openSettings(Permission permission);
    // Starts a new instance and quits this one, even when the new one
    // could not be started.
    void relaunch();

    // Replaces how relaunch() starts the new instance (true when it
    // started) and quits this one; for tests.
    void setRelaunchHooks(std::function<bool()> startNewInstance, std::function<void()> quit);

Q_SIGNALS:
    void grantedChanged();
    void needsRelaunchChanged();
    // The guide should open at `permissionGuideAnchor(permission)`.
    void settingsGuideRequested(Permission permission);

private:
    struct Reading {
        QMap<Permission, bool> granted;
        QMap<Permission, QString> causes;
    };
    // Without `withSound`, the microphone's entry is taken from `last`.
    static Reading read(PermissionProbe &probe, bool withSound, const Reading &last);
    Reading published() const { return {m_granted, m_causes}; }
    void publish(const Reading &reading);

    std::shared_ptr<PermissionProbe> m_probe;
    std::unique_ptr<SerialQueue> m_worker;
    int m_backgroundRefreshes = 0;
    quint64 m_readings = 0;  // readings started, to drop a stale one
    bool m_refreshAgain = false;
    QMap<Permission, bool> m_granted;
    QMap<Permission, QString> m_causes;
    // Grants the user asked for whose guide opens after the running reading
    // if they are still missing.
    QSet<Permission> m_guidesAfterReading;
    bool m_needsRelaunch = false;
    bool m_soundWanted = false;
    std::function<bool()> m_startNewInstance;
    std::function<void()> m_quit;
};
