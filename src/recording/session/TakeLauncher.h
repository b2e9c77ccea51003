#pragma once

#include "recording/session/RecorderChoices.h"
#include "recording/session/RecorderDiscovery.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DiskGuard;
class RecorderState;
class RecordingOverlays;
class SettingsModel;
class TakeEngine;
class TakeSession;
class UserNotifier;
struct EngineError;
struct RecordingStartReport;
struct TakeTarget;

// The road from a start request to a running take: the screen permission,
// the area to record, room on the disk, Do Not Disturb, the countdown, the
// targets as they are now, and the engine's start. A start that fails on
// the way says why and leaves nothing behind; one that succeeds is handed
// to TakeSession. Main thread only.
class TakeLauncher : public QObject {
    Q_OBJECT
public:
    struct Services {
        RecorderState &state;
        RecorderChoices &choices;
        RecorderDiscovery &discovery;
        TakeSession &session;
        DiskGuard &diskGuard;
        SettingsModel &settings;
        UserNotifier &notifier;
        TakeEngine &engine;
        RecordingOverlays &overlays;
    };
    // Empty hooks do nothing; an empty grant hook counts as granted.
    struct Hooks {
        std::function<bool()> screenRecordingGranted;  // asks the system now
        std::function<void()> refreshPermissions;
        std::function<bool()> microphoneGranted;
        // Notes the window in front as the source of the take; its title.
        std::function<std::optional<QString>()> snapshotTitle;
        std::function<void(std::function<void()>)> prepareFocusStatus;
        std::function<void()> openOnboarding;
        std::function<void()> closeRecorderPanel;
        // Whether the desktop is asked for the screen at each take (a
        // portal); empty: it is not.
        std::function<bool()> desktopSharesScreen;
    };

    TakeLauncher(Services services, Hooks hooks, int countdownDelayMs, QObject *parent = nullptr);

    // The user asked for a take with the current choices.
    void request();
    // Starts a take now, with no countdown.
    void start(const TakeStartChoices &choices);

private:
    void countDown(const TakeStartChoices &choices);
    void startWithTargets(const TakeStartChoices &choices, const RecorderDiscovery::Targets &targets);
    // The take's target among `displays` and `windows`, from the choices.
    std::optional<TakeTarget> targetFor(const TakeStartChoices &choices, const MonitorList &displays,
                                        const QList<ClientWindow> &windows) const;
    void engineAnswered(const std::optional<EngineError> &error, const RecordingStartReport &report,
                        const TakeTarget &target);
    void fail(const QString &body);
    // The stream opened during the countdown was refused: ends the
    // countdown with the notice; false once it had ended.
    bool primeFailed(const EngineError &error);

    Services m_s;
    Hooks m_hooks;
    int m_countdownDelayMs;
    std::optional<QString> m_requestTitle;
};
