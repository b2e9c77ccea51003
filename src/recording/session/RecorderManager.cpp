/*
 * Builds the parts of the recorder and passes to each the services, hooks and sibling parts it
 * needs. Members are constructed in the order of their declaration in the header, so a part can
 * normally rely on the siblings it is given. The exception is m_discovery, which the launcher
 * receives before it is built: the TakeLauncher constructor may keep that reference but must not
 * use it yet.
 */
#include "recording/session/RecorderManager.h"

RecorderManager::RecorderManager(Services services, Hooks hooks, Timing timing, QObject *parent)
    : RecorderState(parent),
      m_choices(services.settings, services.areaPicker),
      m_diskGuard(services.notifier, hooks.freeBytes),
      m_handoff(TakeHandoff::Services{*this, services.settings, services.notifier, services.library, hooks.activate,
                                      hooks.frontTrimWindow}),
      m_surroundings(*this, m_choices, services.overlays,
                     TakeSurroundings::Hooks{hooks.cameraGranted, hooks.beginDoNotDisturb, hooks.endDoNotDisturb}),
      m_session(TakeSession::Services{*this, m_choices, services.settings, services.notifier, services.engine,
                                      services.overlays, m_surroundings, m_diskGuard, m_handoff},
                TakeSession::Hooks{hooks.closeRecorderPanel, hooks.nowMs}, timing.tickMs),
      m_launcher(TakeLauncher::Services{*this, m_choices, m_discovery, m_session, m_diskGuard, services.settings,
                                        services.notifier, services.engine, services.overlays},
                 TakeLauncher::Hooks{hooks.screenRecordingGranted, hooks.refreshPermissions, hooks.microphoneGranted,
                                     hooks.snapshotTitle, hooks.prepareFocusStatus, hooks.openOnboarding,
                                     hooks.closeRecorderPanel, hooks.desktopSharesScreen},
                 timing.countdownDelayMs),
      m_displayGuard(*this, m_choices, services.devices, services.notifier, m_session, timing.displayRecheckMs),
      m_discovery(services.devices, m_choices) {
    // Signals are chained to signals, so listeners can watch the manager without knowing
    // RecorderChoices.
    connect(&m_choices, &RecorderChoices::devicesChanged, this, &RecorderManager::devicesChanged);
    connect(&m_choices, &RecorderChoices::choicesChanged, this, &RecorderManager::choicesChanged);
}

RecorderManager::~RecorderManager() = default;

void RecorderManager::adoptRecoveredTakes(const QList<PendingRecording> &takes) {
    // Takes are handed over one at a time, in list order; an empty list does nothing.
    for (const PendingRecording &take : takes) m_handoff.adoptRecovered(take);
}
