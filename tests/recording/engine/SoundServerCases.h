#pragma once

#include "ToneGaps.h"
#include "recording/engine/RecordingEngine.h"
#include "testing/MediaProbe.h"
#include "testing/RecordingAreas.h"
#include "testing/SyncAnalysis.h"
#include "testing/TonePlayback.h"
#include "testing/X11RecordingEngine.h"
#include "testing/XcbSolidWindow.h"

#include <pulse/error.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// A private sound server as users run it, for the cases below: asked with
// pactl, with microphones that can be plugged in and pulled out and tones
// that can be played into an output.
class TestSoundServer {
public:
    virtual ~TestSoundServer() = default;
    // What pactl printed for `arguments` on this server; empty when it failed.
    virtual QByteArray ctl(const QStringList &arguments) = 0;
    // Plugs in a microphone named `name` that hears a steady 440 Hz tone;
    // what pulls it out again through remove(), empty when it could not.
    virtual QByteArray plugMicrophone(const QString &name) = 0;
    // Plays a steady 1 kHz tone into the output `sink`; what stops it
    // through remove(), empty when it could not.
    virtual QByteArray playTone(const QString &sink) = 0;
    virtual void remove(const QByteArray &handle) = 0;
};

namespace SoundServerCases {

constexpr double kMicHz = 440;
constexpr double kOutputHz = 1000;

// A beep that a window shows as it is heard: on its own thread, opens a
// playback stream on the default output (as a notification sound does, so
// the output was idle until then), plays a 1 kHz tone and turns the window
// white when the server reports the tone's first sample played.
class SeenBeep {
public:
    explicit SeenBeep(XcbSolidWindow &window) : m_window(window) {}
    ~SeenBeep() { stop(); }

    void start() {
        m_thread = std::thread([this] { play(); });
    }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    bool shown() const { return m_shown; }
    // Why the tone could not play, once failed() says so.
    bool failed() const { return m_failed; }
    QString error() const { return m_failed ? m_error : QString(); }

private:
    void play() {
        constexpr int kRate = TonePlayback::kRate;
        int error = 0;
        pa_simple *player = TonePlayback::open("Quibra test", "beep", 20, &error);
        if (!player) {
            m_error = QString::fromUtf8(pa_strerror(error));
            m_failed = true;
            return;
        }
        constexpr int64_t kToneFrames = kRate * 6 / 10;
        std::vector<float> chunk(kRate / 200);
        int64_t written = 0;
        while (!m_stop) {
            for (size_t i = 0; i < chunk.size(); ++i) {
                const int64_t n = written + int64_t(i);
                chunk[i] = n < kToneFrames ? TonePlayback::toneSample(n) : 0.0f;
            }
            if (pa_simple_write(player, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
            written += int64_t(chunk.size());
            if (m_shown) continue;
            if (TonePlayback::played(player, written, &error) >= 0) {
                m_window.fill(0xffffff);
                m_shown = true;
            }
        }
        pa_simple_free(player);
    }

    XcbSolidWindow &m_window;
    std::thread m_thread;
    std::atomic<bool> m_stop = false, m_shown = false, m_failed = false;
    QString m_error;
};

// Waits `ms` of wall time with the event loop running.
inline void waitMs(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QTest::qWait(10);
}

// Where the tone `hz` can't be heard in a quarter second of [from, to);
// empty when it is heard in every one.
inline QString quarterWithout(const std::vector<float> &sound, double hz, double from, double to) {
    constexpr size_t kQuarter = ToneGaps::kRate / 4;
    for (auto at = size_t(from * ToneGaps::kRate); at + kQuarter <= size_t(to * ToneGaps::kRate); at += kQuarter) {
        if (ToneGaps::toneAmplitude(sound, at, kQuarter, hz) < 0.05)
            return QStringLiteral("%1 Hz missing at %2 s").arg(hz).arg(double(at) / ToneGaps::kRate);
    }
    return {};
}

// The world every case starts from: a null output "quser" made the default
// and a microphone "qusermic", both plugged in after the server started, as
// a user would.
inline void prepare(TestSoundServer &server) {
    QVERIFY(!server
                 .ctl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=quser")})
                 .isEmpty());
    server.ctl({QStringLiteral("set-default-sink"), QStringLiteral("quser")});
    // The default is set by the server's session policy, which may take a
    // moment to answer.
    QTRY_COMPARE_WITH_TIMEOUT(server.ctl({QStringLiteral("get-default-sink")}), QByteArray("quser"), 10000);
    QVERIFY(!server.plugMicrophone(QStringLiteral("qusermic")).isEmpty());
}

// The microphone stays whole beside an idle output's monitor (once seen
// heard for only 0.2 s of every 2 s on such a server).
inline void microphoneIsHeardThroughoutWithAnIdleOutput(const QDir &dir) {
    constexpr double kTakeSeconds = 20;
    const QRect area(200, 200, 320, 240);
    FlippingWindow window(area);
    RecordingRequest request = areaRequest(area, dir.filePath(QStringLiteral("idle.mp4")), true);
    request.microphone = QStringLiteral("qusermic");
    RecordingEngine engine(X11TestSession::recordingEngine());
    TakeRun run;
    run.start(engine, request);
    QTRY_COMPARE_WITH_TIMEOUT(run.starts, 1, 10000);
    QVERIFY(!run.startError);
    QVERIFY(run.report.microphoneRecorded);
    QVERIFY(run.report.systemAudioRecorded);
    waitMs(int(kTakeSeconds * 1000));
    run.stop(engine);
    QTRY_COMPARE_WITH_TIMEOUT(run.stops, 1, 30000);
    QVERIFY(!run.stopError);

    const std::vector<float> sound = MediaProbe::monoSamples(request.outputFile, ToneGaps::kRate);
    const double duration = double(sound.size()) / ToneGaps::kRate;
    QVERIFY2(duration > kTakeSeconds - 1, qPrintable(QString::number(duration)));
    const double gap = ToneGaps::longestGap(sound, kMicHz, 0.5, duration);
    qInfo("%.1f s take: the microphone's longest gap %.2f s", duration, gap);
    QVERIFY2(gap <= 0.1, qPrintable(QStringLiteral("microphone silent for %1 s").arg(gap)));
}

// A beep heard on an idle output in the take's first second, shown by a
// window as it plays: in the file the sound lies where the picture does
// (without the output's monitor opened during the countdown it came 1.5 s
// late, or not at all in a short take). Measured in the file, so a busy
// machine moves both together.
inline void aBeepInTheFirstSecondIsInPlace(const QDir &dir) {
    const QRect area(200, 200, 320, 240);
    XcbSolidWindow window(area, 0x000000);
    QVERIFY(window.ok());
    RecordingRequest request = areaRequest(area, dir.filePath(QStringLiteral("beep.mp4")), true);
    request.microphone.clear();
    RecordingEngine engine(X11TestSession::recordingEngine());
    // As the app does when its countdown starts; three seconds of it.
    engine.primeSystemAudio();
    waitMs(3000);
    TakeRun run;
    run.start(engine, request);
    QTRY_COMPARE_WITH_TIMEOUT(run.starts, 1, 10000);
    QVERIFY(!run.startError);
    QVERIFY(run.report.systemAudioRecorded);
    SeenBeep beep(window);
    waitMs(300);
    beep.start();
    QTRY_VERIFY_WITH_TIMEOUT(beep.shown() || beep.failed(), 10000);
    QVERIFY2(beep.error().isEmpty(), qPrintable(beep.error()));
    waitMs(4000);
    run.stop(engine);
    QTRY_COMPARE_WITH_TIMEOUT(run.stops, 1, 30000);
    QVERIFY(!run.stopError);
    beep.stop();

    const SyncAnalysis::Report report = SyncAnalysis::analyse(request.outputFile, area.width(), area.height());
    qInfo("%s", qPrintable(report.summary()));
    QVERIFY2(!report.edges.empty(), "the beep is not in the file beside the picture");
    const SyncAnalysis::Edge &first = report.edges.front();
    QVERIFY2(first.rising && first.video < 1.0, qPrintable(QString::number(first.video)));
    const double offsetMs = (first.audio - first.video) * 1000;
    QVERIFY2(std::abs(offsetMs) <= 40,
             qPrintable(QStringLiteral("sound %1 ms from the picture at %2 s").arg(offsetMs).arg(first.video)));
}

// How many of `outputs` (pactl's short list of recording streams) read the
// source named `name` in `sources` (its short list of sources).
inline int streamsOn(const QByteArray &outputs, const QByteArray &sources, const QByteArray &name) {
    QByteArray index;
    for (const QByteArray &line : sources.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 2 && fields[1] == name) index = fields[0];
    }
    if (index.isEmpty()) return -1;
    int count = 0;
    for (const QByteArray &line : outputs.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        count += fields.size() >= 2 && fields[1] == index;
    }
    return count;
}

// A microphone unplugged mid-take and plugged back in (and made the default
// input, as a desktop does) while a tone plays into the output: the output's
// tone is in the file to the end, the microphone comes back at its time, the
// user is told once, and the system-audio stream is still on the output's
// monitor.
inline void aReplugLosesNothingElse(TestSoundServer &server, const QDir &dir) {
    const QByteArray tone = server.playTone(QStringLiteral("quser"));
    QVERIFY(!tone.isEmpty());
    QByteArray mic = server.plugMicrophone(QStringLiteral("qplug"));
    QVERIFY(!mic.isEmpty());

    const QRect area(200, 200, 320, 240);
    FlippingWindow window(area);
    RecordingRequest request = areaRequest(area, dir.filePath(QStringLiteral("replug.mp4")), true);
    request.microphone = QStringLiteral("qplug");
    RecordingEngine engine(X11TestSession::recordingEngine());
    QList<AudioMix::Source> lost;
    engine.setSourceLostHandler([&lost](AudioMix::Source source) { lost.append(source); });
    TakeRun run;
    run.start(engine, request);
    QTRY_COMPARE_WITH_TIMEOUT(run.starts, 1, 10000);
    QVERIFY(!run.startError);
    QVERIFY(run.report.microphoneRecorded && run.report.systemAudioRecorded);
    QElapsedTimer take;
    take.start();
    waitMs(4000);
    server.remove(mic);
    const double unplugged = take.elapsed() / 1000.0;
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
    QCOMPARE(lost.front(), AudioMix::Source::mic);
    waitMs(4000);
    mic = server.plugMicrophone(QStringLiteral("qplug"));
    QVERIFY(!mic.isEmpty());
    server.ctl({QStringLiteral("set-default-source"), QStringLiteral("qplug")});
    const double plugged = take.elapsed() / 1000.0;
    waitMs(6000);
    // Every stream of ours reads the source it was opened on.
    const QByteArray outputs =
        server.ctl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    const QByteArray sources = server.ctl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    run.stop(engine);
    QTRY_COMPARE_WITH_TIMEOUT(run.stops, 1, 30000);
    QVERIFY(!run.stopError);
    server.remove(tone);
    server.remove(mic);
    QCOMPARE(lost.size(), 1);

    const QString streams = QString::fromUtf8(sources + "\n" + outputs);
    QVERIFY2(streamsOn(outputs, sources, "quser.monitor") == 1, qPrintable(streams));
    QVERIFY2(streamsOn(outputs, sources, "qplug") == 1, qPrintable(streams));

    const std::vector<float> sound = MediaProbe::monoSamples(request.outputFile, ToneGaps::kRate);
    const double duration = double(sound.size()) / ToneGaps::kRate;
    QVERIFY2(duration > 13, qPrintable(QString::number(duration)));
    // An output's monitor has no sound from before the output next renders
    // for the new stream: with this output's idle latency, up to two seconds
    // after the start.
    const QString outputMissing = quarterWithout(sound, kOutputHz, 2.5, duration - 0.25);
    QVERIFY2(outputMissing.isEmpty(), qPrintable(outputMissing));
    // The take's file starts a little after the clock above did; a second's
    // margin on either side of the unplugged stretch.
    const QString micBefore = quarterWithout(sound, kMicHz, 0.5, unplugged - 1);
    QVERIFY2(micBefore.isEmpty(), qPrintable(micBefore));
    const QString micAfter = quarterWithout(sound, kMicHz, plugged + 1.5, duration - 0.25);
    QVERIFY2(micAfter.isEmpty(), qPrintable(micAfter));
    // Gone while unplugged: a gap, not sound shifted into it.
    const double gap = ToneGaps::longestGap(sound, kMicHz, unplugged, plugged);
    QVERIFY2(gap > 2.5, qPrintable(QString::number(gap)));
}

}  // namespace SoundServerCases
