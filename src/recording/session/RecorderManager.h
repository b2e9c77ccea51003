#pragma once

#include "recording/session/DiskGuard.h"
#include "recording/session/HeldNotices.h"
#include "recording/session/RecorderState.h"
#include "recording/session/RecordingDevices.h"
#include "recording/session/RecordingScope.h"
#include "recording/session/RecordingTargets.h"
#include "recording/session/TakeHandoff.h"
#include "support/SerialQueue.h"

#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

class RecordingAreaPicker;
class RecordingOverlays;
class SettingsModel;
class TakeEngine;
class TakeLibrary;
class UserNotifier;
struct EngineError;
struct RecordingStartReport;

// The recorder: the choices of the next take (scope, display, window, area,
// microphone, camera, system audio, resolution, frame rate), the road of one
// take from the start request through the countdown, the engine's start,
// the one-second tick, pause and stop, the disk-space and lost-display
// guards, and the hand-off of the finished file (TakeHandoff). Main thread
// only; device discovery runs on its own thread and reports back here.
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
    // The values a take is started with, captured when it is requested.
    struct StartChoices {
        std::optional<MonitorInfo> display;
        std::optional<PulseSourceList::Source> microphone;
        QString resolution;
        int fps = 60;
    };

    static constexpr double kPauseDebounceSeconds = 0.35;
    static inline const QString kAreaHint = QStringLiteral("Drag to select the recording area   •   Esc to cancel");

    RecorderManager(Services services, Hooks hooks, Timing timing, QObject *parent = nullptr);
    RecorderManager(Services services, Hooks hooks, QObject *parent = nullptr)
        : RecorderManager(services, std::move(hooks), Timing{}, parent) {}
    ~RecorderManager() override;

    // Choices of the next take.
    RecordingScope recordingScope() const { return m_scope; }
    void setRecordingScope(RecordingScope scope);
    const MonitorList &availableDisplays() const { return m_displays; }
    const QList<ClientWindow> &availableWindows() const { return m_windows; }
    const QList<PulseSourceList::Source> &availableMicrophones() const { return m_microphones; }
    const QList<VideoDeviceProbe::CaptureDevice> &availableCameras() const { return m_cameras; }
    const std::optional<MonitorInfo> &selectedDisplay() const { return m_selectedDisplay; }
    void setSelectedDisplay(const std::optional<MonitorInfo> &display);
    const std::optional<ClientWindow> &selectedWindow() const { return m_selectedWindow; }
    void setSelectedWindow(const std::optional<ClientWindow> &window);
    const std::optional<PulseSourceList::Source> &selectedMicrophone() const { return m_selectedMicrophone; }
    void setSelectedMicrophone(const std::optional<PulseSourceList::Source> &microphone);
    const std::optional<VideoDeviceProbe::CaptureDevice> &selectedCamera() const { return m_selectedCamera; }
    void setSelectedCamera(const std::optional<VideoDeviceProbe::CaptureDevice> &camera);
    const std::optional<QRect> &selectedArea() const { return m_selectedArea; }
    const std::optional<MonitorInfo> &selectedAreaDisplay() const { return m_selectedAreaDisplay; }
    void setSelectedArea(const std::optional<QRect> &area, const std::optional<MonitorInfo> &display);
    bool captureSystemAudio() const { return m_captureSystemAudio; }
    // Kept in the settings file ("captureSystemAudio") for the next launch.
    void setCaptureSystemAudio(bool value);
    const QString &recordingResolution() const { return m_resolution; }
    void setRecordingResolution(const QString &resolution);
    int recordingFps() const { return m_fps; }
    void setRecordingFps(int fps);
    const std::optional<QString> &currentOutputURL() const { return m_currentOutputURL; }
    // The selected area's size in pixels ("1512 × 982"); none without one.
    std::optional<QString> selectedAreaLabel() const;

    // Discovery: each list is read off the main thread and applied here.
    void refreshDevices() override;
    void refreshDisplays();
    void refreshWindows();
    void refreshMicrophones();
    void refreshCameras();
    void selectRecordingArea();
    void updateWebcamBubble();
    void dismissWebcamBubbleIfIdle();

    // The road of a take.
    void requestStartRecording();
    void startRecording(const StartChoices &choices);
    void togglePause() override;
    void stopRecording() override;
    // The one-second tick of a running take (driven by the timer).
    void tick();
    // The monitors changed: stops a take whose monitor is gone for good and
    // repairs the choices.
    void handleDisplayReconfiguration();

    // The trim window's answers (TakeHandoff).
    void useFullRecording() override { m_handoff.useFullRecording(); }
    void commitTrim(const QString &finalURL, int duration) override { m_handoff.commitTrim(finalURL, duration); }
    void discardRecording() override { m_handoff.discardRecording(); }
    bool isReTrimming() const override { return m_handoff.isReTrimming(); }
    void beginReTrim(const CaptureHistoryRecord &record) override { m_handoff.beginReTrim(record); }

    // The application is quitting: a running or starting take is stopped
    // and saved to the vault untrimmed (waiting up to `timeoutMs` for the
    // file), and a take waiting in the trim window is saved whole.
    void finishForQuit(int timeoutMs);

    // Takes an earlier run left unfinished and the launch finished: each is
    // read back (length, resolution, frame rate) and saved like a finished
    // take, with the "Recording Recovered" notice.
    void adoptRecoveredTakes(const QStringList &files);

Q_SIGNALS:
    // A list of displays, windows, microphones or cameras changed.
    void devicesChanged();
    // A choice of the next take changed.
    void choicesChanged();

private:
    struct Take {
        QString resolution;
        int fps = 0;
        std::optional<QString> title;
        RecordingScope scope = RecordingScope::screen;
    };

    void continueStart(const StartChoices &choices);
    void startWithTargets(const StartChoices &choices, const MonitorList &displays, const QList<ClientWindow> &windows);
    void failStart(const QString &body);
    void onStarted(const std::optional<EngineError> &error, const RecordingStartReport &report,
                   const TakeTarget &target);
    void onRuntimeFailure(const EngineError &error);
    void onStopped(const std::optional<EngineError> &error, const Take &take, int duration);
    bool hasRoomToRecord();
    int estimatedRecordingWidth() const;
    void stopIfDiskIsFull();
    void checkLostDisplay(const MonitorList &displays, bool final);
    void reconcileDisplaySelection(const MonitorList &displays);
    qint64 nowMs() const;
    void closeRecorderPanel();
    template <typename Result>
    void discover(std::function<Result()> read, std::function<void(const Result &)> apply);

    Services m_s;
    Hooks m_hooks;
    Timing m_timing;
    HeldNotices m_notices;  // the recorder's own notices, held while a take runs
    DiskGuard m_diskGuard;
    TakeHandoff m_handoff;

    RecordingScope m_scope = RecordingScope::screen;
    MonitorList m_displays;
    QList<ClientWindow> m_windows;
    QList<PulseSourceList::Source> m_microphones;
    QList<VideoDeviceProbe::CaptureDevice> m_cameras;
    std::optional<MonitorInfo> m_selectedDisplay;
    std::optional<ClientWindow> m_selectedWindow;
    std::optional<PulseSourceList::Source> m_selectedMicrophone;
    std::optional<VideoDeviceProbe::CaptureDevice> m_selectedCamera;
    std::optional<QRect> m_selectedArea;
    std::optional<MonitorInfo> m_selectedAreaDisplay;
    bool m_captureSystemAudio = false;
    QString m_resolution = QStringLiteral("1080p");
    int m_fps = 60;
    std::optional<QString> m_currentOutputURL;

    QTimer m_tick;
    std::optional<qint64> m_lastPauseToggle;
    bool m_recordingUsesOverlays = false;
    bool m_recordingUsedAutoDND = false;
    std::optional<QString> m_recordingDisplayID;
    std::optional<Take> m_take;
    std::optional<QString> m_requestTitle;
    bool m_stopAfterStart = false;  // stop was pressed while the take was starting
    bool m_stopping = false;        // the engine is finishing the file
    bool m_quitting = false;
    bool m_displayRecheckPending = false;

    // Last: destroyed first, waiting for reads under way.
    SerialQueue m_discovery{QStringLiteral("com.dervan.quibra.recorder.discovery")};
};
