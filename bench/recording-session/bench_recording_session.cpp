// The recorder's road beside the ffmpeg command line on the same display:
// start latency (request, no countdown, to the engine capturing; and to the
// first fragment in the file)
// against ffmpeg's time to its first frame, and stop-to-record time (stop
// pressed to the record handed to the vault) against ffmpeg's `+faststart`
// finish, for each take length; and the longest main-thread stall during
// start, the ticks and the stop (goal: under 16 ms).
//
// Run inside scripts/test-session (a display and a sound server).
// Environment: QUIBRA_BENCH_TAKES (take lengths in seconds, default "60,600").
#include "recording/session/RecorderManager.h"
#include "recording/session/RecordingAreaPicker.h"
#include "recording/session/RecordingOverlays.h"
#include "platform/x11/X11DesktopWindowList.h"
#include "testing/X11RecordingEngine.h"
#include "recording/session/SystemRecordingDevices.h"
#include "recording/session/TakeEngine.h"
#include "recording/session/TakeLibrary.h"

#include "core/SettingsModel.h"
#include "core/UserNotifier.h"

#include "common/BenchWait.h"
#include "common/StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// No countdown, bar, clicks or camera: the bench times the take itself.
class BareOverlays : public RecordingOverlays {
public:
    void runCountdown(int, std::function<void()> completion) override {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(completion));
    }
    void showRecordingBar() override {}
    void hideRecordingBar() override {}
    void startClickMonitoring() override {}
    void stopClickMonitoring() override {}
    void showWebcamBubble(const VideoDeviceProbe::CaptureDevice &) override {}
    void hideWebcamBubble() override {}
};

class QuietNotifier : public UserNotifier {
public:
    void send(const QString &, const QString &, bool, bool) override {}
};
class NoPicker : public RecordingAreaPicker {
public:
    void pick(const QString &, std::function<void(std::optional<QRect>)> completion) override {
        completion(std::nullopt);
    }
};
class CountingLibrary : public TakeLibrary {
public:
    void insert(const CaptureHistoryRecord &) override { ++inserted; }
    void applyTrim(const QUuid &, qint64) override {}
    void upload(const QString &, const QString &, const QString &, int, qint64) override {}
    int inserted = 0;
};

// Fine slices: the waits here time how soon the session answers.
bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    return benchWaitFor(done, timeoutMs, 1, 200);
}

bool fileHolds(const QString &path, const QByteArray &marker) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(marker);
}

struct Figures {
    double capturingMs = -1, startMs = -1, stopMs = -1, startStall = 0, tickStall = 0, stopStall = 0;
    double startBusy = 0, tickBusy = 0, stopBusy = 0;  // main-thread CPU within each
};

Figures ourTake(int seconds, const QString &folder) {
    QTemporaryDir config;
    SettingsModel settings(config.filePath("q.conf"), nullptr, config.filePath("autostart"));
    settings.setRecordingPath(folder);
    settings.setRecordingCountdown(0);
    settings.setAutoDND(false);
    settings.setPostRecordingAction(PostRecordingAction::saveLocally);
    QuietNotifier notifier;
    RecordingTakeEngine engine(X11TestSession::recordingEngine());
    SystemRecordingDevices devices(std::make_unique<X11DesktopWindowList>());
    BareOverlays overlays;
    NoPicker picker;
    CountingLibrary library;
    RecorderManager recorder({settings, notifier, engine, devices, overlays, picker, library}, {});
    recorder.setRecordingFps(30);
    recorder.refreshDevices();
    waitFor([&] { return recorder.selectedDisplay().has_value(); }, 5000);

    Figures f;
    StallMeter stall;
    QElapsedTimer clock;
    stall.restart();
    clock.start();
    recorder.requestStartRecording();
    // Capturing: the engine's loop runs and grabs its first frame.
    if (waitFor([&] { return recorder.isRecording(); }, 10000)) f.capturingMs = double(clock.nsecsElapsed()) / 1e6;
    // In the file: the hidden recording holds its first fragment (a "moof"
    // box), which a key frame closes a second into the take. The file size
    // says nothing here: a still screen makes fragments of a few hundred bytes.
    const QString fragment = RecordingEngine::fragmentPath(recorder.currentOutputURL().value_or(QString()));
    if (waitFor([&] { return fileHolds(fragment, "moof"); }, 10000)) f.startMs = double(clock.nsecsElapsed()) / 1e6;
    f.startStall = stall.longest;
    f.startBusy = stall.longestBusy;

    stall.restart();
    waitFor([&] { return recorder.recordingTime() >= seconds; }, (seconds + 10) * 1000);
    f.tickStall = stall.longest;
    f.tickBusy = stall.longestBusy;

    stall.restart();
    clock.restart();
    recorder.stopRecording();
    if (waitFor([&] { return library.inserted == 1; }, 120000)) f.stopMs = double(clock.nsecsElapsed()) / 1e6;
    f.stopStall = stall.longest;
    f.stopBusy = stall.longestBusy;
    return f;
}

std::pair<double, double> ffmpegTake(int seconds, const QString &folder) {
    const QString output = folder + QStringLiteral("/ffmpeg-%1.mp4").arg(seconds);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel",  "error",       "-y",        "-f",   "x11grab",
                  "-framerate",   "30",         "-video_size", "1920x1080", "-i",   qEnvironmentVariable("DISPLAY"),
                  "-f",           "pulse",      "-i",          "qsine",     "-c:v", "libx264",
                  "-preset",      "veryfast",   "-pix_fmt",    "yuv420p",   "-c:a", "aac",
                  "-movflags",    "+faststart", "-progress",   "pipe:1",    output});
    double first = -1;
    QByteArray progress;
    waitFor(
        [&] {
            progress += ffmpeg.readAllStandardOutput();
            const qsizetype at = progress.lastIndexOf("frame=");
            if (at >= 0 && progress.mid(at + 6, 8).trimmed().split('\n').first().toInt() >= 1) return true;
            return ffmpeg.state() == QProcess::NotRunning;
        },
        10000);
    first = double(clock.nsecsElapsed()) / 1e6;
    QThread::sleep(unsigned(seconds));
    clock.restart();
    ffmpeg.write("q");
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(120000);
    return {first, double(clock.nsecsElapsed()) / 1e6};
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QList<int> takes;
    for (const QString &text : qEnvironmentVariable("QUIBRA_BENCH_TAKES", "60,600").split(',')) takes << text.toInt();
    QTemporaryDir folder;
    // ffmpeg's start is its first frame encoded (its progress report), ours
    // the engine capturing; "in file" is our first fragment on disk.
    std::printf(
        "take   capturing  ffmpeg  ratio   in file   stop ours  ffmpeg  ratio   stall start/tick/stop "
        "(main-thread CPU within)\n");
    for (const int seconds : takes) {
        const Figures ours = ourTake(seconds, folder.path());
        const auto [firstFrame, finish] = ffmpegTake(seconds, folder.path());
        std::printf(
            "%4ds  %7.0fms %6.0fms  %5.2f  %6.0fms  %7.0fms %6.0fms  %5.2f   %.1f / %.1f / %.1f ms (%.1f / %.1f / "
            "%.1f)\n",
            seconds, ours.capturingMs, firstFrame, ours.capturingMs / firstFrame, ours.startMs, ours.stopMs, finish,
            ours.stopMs / finish, ours.startStall, ours.tickStall, ours.stopStall, ours.startBusy, ours.tickBusy,
            ours.stopBusy);
        std::fflush(stdout);
    }
    return 0;
}
