#pragma once

#include "recording/session/DiskGuard.h"
#include "recording/session/DisplayLossGuard.h"
#include "recording/session/RecorderChoices.h"
#include "recording/session/RecorderDiscovery.h"
#include "recording/session/RecorderState.h"
#include "recording/session/RecordingDevices.h"
#include "recording/session/RecordingScope.h"
#include "recording/session/RecordingTargets.h"
#include "recording/session/TakeHandoff.h"
#include "recording/session/TakeLauncher.h"
#include "recording/session/TakeSession.h"
#include "recording/session/TakeSurroundings.h"

#include <QRect>

#include <functional>
#include <optional>

class RecordingAreaPicker;
class RecordingOverlays;
class SettingsModel;
class TakeEngine;
class TakeLibrary;
class UserNotifier;

// The recorder the shell and the recorder panel talk to. It owns its parts
// and wires them together: the choices of the next take (RecorderChoices)
// and their discovery (RecorderDiscovery), the road to a running take
// (TakeLauncher), the running take itself (TakeSession) with what it shows
// around it (TakeSurroundings), the disk-space and lost-display guards
// (DiskGuard, DisplayLossGuard) and the hand-off of the finished file
// (TakeHandoff). Main thread only.
class RecorderManager : public RecorderState {
    Q_OBJECT
public:
    struct Services {
        SettingsModel &settings;
        UserNotifier &notifier;
        TakeEngine &engine;
        RecordingDevices &devices;
        RecordingOverlays &overlays;
        RecordingAreaPicker &areaPicker;
        TakeLibrary &library;
    };
    // The application around the recorder. Empty hooks do nothing (a grant
    // hook that is empty counts as granted).
    struct Hooks {
        std::function<bool()> screenRecordingGranted;  // asks the system now
        std::function<void()> refreshPermissions;
        std::function<bool()> microphoneGranted;
        std::function<bool()> cameraGranted;
        // Notes the window in front as the source of the take; its title.
        std::function<std::optional<QString>()> snapshotTitle;
        std::function<void(std::function<void()>)> prepareFocusStatus;
        std::function<void()> beginDoNotDisturb;
        std::function<void()> endDoNotDisturb;
        std::function<void()> openOnboarding;
        std::function<void()> closeRecorderPanel;
        // Whether the desktop is asked for the screen at each take (a portal).
        std::function<bool()> desktopSharesScreen;
        std::function<void()> activate;
        std::function<void()> frontTrimWindow;
        // Free bytes in a folder; empty: DiskSpace::availableBytes.
        std::function<std::optional<qint64>(const QString &)> freeBytes;
        // A monotonic clock in milliseconds; empty: the process's own.
        std::function<qint64()> nowMs;
    };
    struct Timing {
        int tickMs = 1000;
        int countdownDelayMs = 120;
        // RandR often drops and re-adds an output while it reconfigures.
        int displayRecheckMs = 500;
    };
    using StartChoices = TakeStartChoices;

    static constexpr double kPauseDebounceSeconds = TakeSession::kPauseDebounceSeconds;
    static inline const QString kAreaHint = RecorderChoices::kAreaHint;

    RecorderManager(Services services, Hooks hooks, Timing timing, QObject *parent = nullptr);
    RecorderManager(Services services, Hooks hooks, QObject *parent = nullptr)
        : RecorderManager(services, std::move(hooks), Timing{}, parent) {}
    ~RecorderManager() override;

    // Choices of the next take.
    RecordingScope recordingScope() const { return m_choices.scope(); }
    void setRecordingScope(RecordingScope scope) { m_choices.setScope(scope); }
    const MonitorList &availableDisplays() const { return m_choices.displays(); }
    const QList<ClientWindow> &availableWindows() const { return m_choices.windows(); }
    const QList<PulseSourceList::Source> &availableMicrophones() const { return m_choices.microphones(); }
    const QList<VideoDeviceProbe::CaptureDevice> &availableCameras() const { return m_choices.cameras(); }
    const std::optional<MonitorInfo> &selectedDisplay() const { return m_choices.selectedDisplay(); }
    void setSelectedDisplay(const std::optional<MonitorInfo> &display) { m_choices.setSelectedDisplay(display); }
    const std::optional<ClientWindow> &selectedWindow() const { return m_choices.selectedWindow(); }
    void setSelectedWindow(const std::optional<ClientWindow> &window) { m_choices.setSelectedWindow(window); }
    const std::optional<PulseSourceList::Source> &selectedMicrophone() const { return m_choices.selectedMicrophone(); }
    void setSelectedMicrophone(const std::optional<PulseSourceList::Source> &microphone) {
        m_choices.setSelectedMicrophone(microphone);
    }
    const std::optional<VideoDeviceProbe::CaptureDevice> &selectedCamera() const { return m_choices.selectedCamera(); }
    void setSelectedCamera(const std::optional<VideoDeviceProbe::CaptureDevice> &camera) {
        m_choices.setSelectedCamera(camera);
    }
    const std::optional<QRect> &selectedArea() const { return m_choices.selectedArea(); }
    const std::optional<MonitorInfo> &selectedAreaDisplay() const { return m_choices.selectedAreaDisplay(); }
    void setSelectedArea(const std::optional<QRect> &area, const std::optional<MonitorInfo> &display) {
        m_choices.setSelectedArea(area, display);
    }
    bool captureSystemAudio() const { return m_choices.captureSystemAudio(); }
    // Kept in the settings file ("captureSystemAudio") for the next launch.
    void setCaptureSystemAudio(bool value) { m_choices.setCaptureSystemAudio(value); }
    const QString &recordingResolution() const { return m_choices.resolution(); }
    void setRecordingResolution(const QString &resolution) { m_choices.setResolution(resolution); }
    int recordingFps() const { return m_choices.fps(); }
    void setRecordingFps(int fps) { m_choices.setFps(fps); }
    // The selected area's size in pixels ("1512 × 982"); none without one.
    std::optional<QString> selectedAreaLabel() const { return m_choices.selectedAreaLabel(); }
    void selectRecordingArea() { m_choices.pickArea(); }

    // The window a window take records, where it was when the take began
    // (root pixels); before that, the chosen window's last known place.
    std::optional<QRect> recordedWindowFrame() const { return m_session.recordedWindowFrame(); }
    // A stopped take whose file the engine is still finishing.
    bool isStoppingRecording() const { return m_session.isStopping(); }
    const std::optional<QString> &currentOutputURL() const { return m_session.outputFile(); }

    // Discovery: each list is read off the main thread and applied here.
    void refreshDevices() override { m_discovery.refreshAll(); }
    void refreshDisplays() { m_discovery.refreshDisplays(); }
    void refreshWindows() { m_discovery.refreshWindows(); }
    void refreshMicrophones() { m_discovery.refreshMicrophones(); }
    void refreshCameras() { m_discovery.refreshCameras(); }
    void updateWebcamBubble() { m_surroundings.updateWebcamBubble(); }
    void dismissWebcamBubbleIfIdle() { m_surroundings.dismissWebcamBubbleIfIdle(); }

    // The road of a take.
    void requestStartRecording() { m_launcher.request(); }
    void startRecording(const StartChoices &choices) { m_launcher.start(choices); }
    void togglePause() override { m_session.togglePause(); }
    void stopRecording() override { m_session.stop(); }
    // The one-second tick of a running take (driven by the timer).
    void tick() { m_session.tick(); }
    // The monitors changed: stops a take whose monitor is gone for good and
    // repairs the choices.
    void handleDisplayReconfiguration() { m_displayGuard.handleReconfiguration(); }

    // The trim window's answers (TakeHandoff).
    void useFullRecording() override { m_handoff.useFullRecording(); }
    void commitTrim(const QString &finalURL, int duration) override { m_handoff.commitTrim(finalURL, duration); }
    void discardRecording() override { m_handoff.discardRecording(); }
    bool isReTrimming() const override { return m_handoff.isReTrimming(); }
    void beginReTrim(const CaptureHistoryRecord &record) override { m_handoff.beginReTrim(record); }

    // The application is quitting: a running or starting take is stopped
    // and saved to the vault untrimmed (waiting up to `timeoutMs` for the
    // file), and a take waiting in the trim window is saved whole.
    void finishForQuit(int timeoutMs) { m_session.finishForQuit(timeoutMs); }

    // Takes an earlier run left unfinished and the launch finished, read
    // back (length, resolution, frame rate): each is saved like a finished
    // take, with the "Recording Recovered" notice.
    void adoptRecoveredTakes(const QList<PendingRecording> &takes);

Q_SIGNALS:
    // A list of displays, windows, microphones or cameras changed.
    void devicesChanged();
    // A choice of the next take changed.
    void choicesChanged();

private:
    RecorderChoices m_choices;
    DiskGuard m_diskGuard;
    TakeHandoff m_handoff;
    TakeSurroundings m_surroundings;
    TakeSession m_session;
    TakeLauncher m_launcher;
    DisplayLossGuard m_displayGuard;
    // Last: destroyed first, waiting for reads under way.
    RecorderDiscovery m_discovery;
};
