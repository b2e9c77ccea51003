/*
 * Replaces the services around RecorderManager so a test can drive a take one step at a time.
 * SessionRig owns the settings, the fakes and the recorder, and its hooks read the rig's own
 * fields, so changing a field in the middle of a test changes the next answer. The fakes for the
 * engine, the countdown and the area picker store the callbacks they receive instead of running
 * them. Control therefore goes from the recorder into a fake, rests there, and returns only when
 * the test calls the stored callback or a helper such as answerStart().
 */
#pragma once

#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "recording/session/RecorderManager.h"
#include "recording/session/RecordingAreaPicker.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/TakeEngine.h"
#include "recording/session/TakeLibrary.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// stillTrue is empty for a notice that came through send(). Check it before calling it, since an
// empty std::function throws when called.
struct Notice {
    QString title, body;
    bool sound = false, critical = false;
    std::function<bool()> stillTrue;  // sendWhile()'s condition
};

class FakeNotifier : public UserNotifier {
public:
    void send(const QString &title, const QString &body, bool sound, bool critical) override {
        notices.append({title, body, sound, critical, {}});
    }
    // Keeps the condition without asking it, so a test can ask at several moments of a take. The
    // call carries no critical flag, so the notice is recorded as not critical.
    void sendWhile(const QString &title, const QString &body, bool sound, std::function<bool()> stillTrue) override {
        notices.append({title, body, sound, false, std::move(stillTrue)});
    }
    QStringList titles() const {
        QStringList list;
        for (const Notice &n : notices) list << n.title;
        return list;
    }
    QList<Notice> notices;
};

// The engine answers only when the test says so.
class FakeEngine : public TakeEngine {
public:
    // Writes three bytes to the output path so that a real file exists, which lets a test see
    // whether a failed take's file is deleted. It is not a playable video. Another start replaces
    // both stored callbacks.
    void startCapture(const RecordingRequest &request, RecordingEngine::StartCompletion completion,
                      RecordingEngine::RuntimeFailure failure) override {
        requests.append(request);
        startCompletion = std::move(completion);
        runtimeFailure = std::move(failure);
        QFile file(request.outputFile);
        if (file.open(QIODevice::WriteOnly)) file.write("mp4");
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void stopCapture(RecordingEngine::StopCompletion completion) override {
        ++stops;
        stopCompletion = std::move(completion);
    }
    // Stays stored after the take ends, so a test can report a lost source late and check that it
    // is ignored.
    void setSourceLostHandler(RecordingEngine::SourceLost handler) override { sourceLost = std::move(handler); }
    void primeSystemAudio() override { ++primings; }
    void primeScreen(const CaptureTarget &target, bool, RecordingEngine::PrimeFailure failed) override {
        primedScreens.push_back(target);
        primeFailure = std::move(failed);
    }
    // Needs a start that is still unanswered, because an empty completion throws when called. The
    // field is emptied before the call, as the completion can go straight back into the engine,
    // for example with a stop that was asked for during the start.
    void answerStart(std::optional<EngineError> error = std::nullopt, bool mic = false, bool system = false) {
        RecordingStartReport report;
        report.microphoneRecorded = mic;
        report.systemAudioRecorded = system;
        auto completion = std::exchange(startCompletion, nullptr);
        completion(error, report);
    }
    // Also needs an outstanding stop, and answers each one once.
    void answerStop(std::optional<EngineError> error = std::nullopt) {
        auto completion = std::exchange(stopCompletion, nullptr);
        completion(error);
    }

    QList<RecordingRequest> requests;
    RecordingEngine::StartCompletion startCompletion;
    RecordingEngine::StopCompletion stopCompletion;
    RecordingEngine::RuntimeFailure runtimeFailure;
    RecordingEngine::SourceLost sourceLost;
    RecordingEngine::PrimeFailure primeFailure;
    int pauses = 0, resumes = 0, stops = 0, primings = 0;
    std::vector<CaptureTarget> primedScreens;
};

class FakeDevices : public RecordingDevices {
public:
    MonitorList displays() override { return monitors; }
    QList<ClientWindow> windows() override { return clientWindows; }
    QList<PulseSourceList::Source> microphones() override { return mics; }
    QList<VideoDeviceProbe::CaptureDevice> cameras() override { return cams; }

    // The main display, marked true, is listed second on purpose: code that just takes the first
    // entry would pick HDMI-1. HDMI-1 lies to the right of DP-1, so x from 1920 to 3199 belongs to
    // it.
    MonitorList monitors{{QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 1024), false},
                         {QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080), true}};
    QList<ClientWindow> clientWindows;
    QList<PulseSourceList::Source> mics{{QStringLiteral("mic"), QStringLiteral("Microphone")}};
    QList<VideoDeviceProbe::CaptureDevice> cams;
};

class FakeOverlays : public RecordingOverlays {
public:
    void runCountdown(int seconds, std::function<void()> completion) override {
        countdownSeconds = seconds;
        countdown = std::move(completion);
    }
    // A stored completion counts as a running countdown. Calling countdown() does not clear it, so
    // a test that lets the countdown finish must reset the field itself before a later cancel.
    bool cancelCountdown() override {
        const bool running = bool(countdown);
        countdown = nullptr;
        return running;
    }
    void showRecordingBar() override { barShown = true; }
    void hideRecordingBar() override { barShown = false; }
    void startClickMonitoring() override { clicks = true; }
    void stopClickMonitoring() override { clicks = false; }
    void showWebcamBubble(const VideoDeviceProbe::CaptureDevice &) override { webcam = true; }
    void hideWebcamBubble() override { webcam = false; }

    int countdownSeconds = 0;
    std::function<void()> countdown;
    bool barShown = false, clicks = false, webcam = false;
};

class FakePicker : public RecordingAreaPicker {
public:
    // The answer is a rectangle, or nullopt for a cancelled selection. The parameter hides the
    // field of the same name, hence this->.
    void pick(const QString &hint, std::function<void(std::optional<QRect>)> completion) override {
        this->hint = hint;
        pending = std::move(completion);
    }
    QString hint;
    std::function<void(std::optional<QRect>)> pending;
};

class FakeLibrary : public TakeLibrary {
public:
    void insert(const CaptureHistoryRecord &record) override { records.append(record); }
    void applyTrim(const QUuid &id, qint64 duration) override { trims.append({id, duration}); }
    // Joins file and key as "file|key" for comparing and drops the other arguments.
    void upload(const QString &file, const QString &key, const QString &, int, qint64) override {
        uploads.append(file + "|" + key);
    }
    QList<CaptureHistoryRecord> records;
    QList<std::pair<QUuid, qint64>> trims;
    QStringList uploads;
};

// A recorder over fakes, with a clock and free space the test sets.
struct SessionRig {
    // Members are built in this order and destroyed in reverse: the settings need the folder's
    // path, and the recorder, declared last, goes while the fakes it was given still exist.
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    FakeNotifier notifier;
    FakeEngine engine;
    FakeDevices devices;
    FakeOverlays overlays;
    FakePicker picker;
    FakeLibrary library;
    // Stands still unless a test adds to it, which makes limits such as the pause debounce exact
    // to the millisecond.
    qint64 clock = 100'000;
    // nullopt stands for free space that cannot be read.
    std::optional<qint64> free = qint64(50) * 1000 * 1000 * 1000;
    bool screenGranted = true;
    bool desktopShares = false;  // the screen comes through a portal
    std::optional<QString> title = QStringLiteral("Budget");
    int onboarding = 0, panelClosed = 0, dndBegun = 0, dndEnded = 0;
    std::unique_ptr<RecorderManager> recorder;

    // Starts without a countdown and without Do Not Disturb; tests that need them switch them on.
    // The hooks capture this, so a rig has to stay where it was built.
    explicit SessionRig(RecorderManager::Timing timing = {0, 0, 20}) {
        settings.setRecordingPath(dir.path());
        settings.setRecordingCountdown(0);
        settings.setAutoDND(false);
        RecorderManager::Hooks hooks;
        hooks.screenRecordingGranted = [this] { return screenGranted; };
        hooks.snapshotTitle = [this] { return title; };
        hooks.openOnboarding = [this] { ++onboarding; };
        hooks.closeRecorderPanel = [this] { ++panelClosed; };
        hooks.beginDoNotDisturb = [this] { ++dndBegun; };
        hooks.endDoNotDisturb = [this] { ++dndEnded; };
        // Continues on the spot, so this step adds no wait of its own.
        hooks.prepareFocusStatus = [](std::function<void()> next) { next(); };
        hooks.freeBytes = [this](const QString &) { return free; };
        hooks.nowMs = [this] { return clock; };
        hooks.desktopSharesScreen = [this] { return desktopShares; };
        recorder = std::make_unique<RecorderManager>(
            RecorderManager::Services{settings, notifier, engine, devices, overlays, picker, library}, std::move(hooks),
            timing);
    }
};
