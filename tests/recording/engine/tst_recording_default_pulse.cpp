#include "ToneGaps.h"
#include "recording/engine/RecordingEngine.h"
#include "testing/MediaProbe.h"
#include "testing/RecordingAreas.h"
#include "testing/SyncAnalysis.h"
#include "testing/TonePlayback.h"
#include "testing/X11RecordingEngine.h"
#include "testing/XcbSolidWindow.h"

#include <pulse/error.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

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

}  // namespace

// A take with the microphone and system audio on while nothing plays, on a
// sound server as users run it: PulseAudio with its default configuration
// (suspend on idle, the always-there dummy output, stream and device
// restore…), not the bare server the test session starts. A private server
// in a private runtime folder, with a null output made the default and a sine
// source as the microphone, loaded after it started as a user would plug them.
class TestRecordingDefaultPulse : public QObject {
    Q_OBJECT

    static constexpr double kMicHz = 440;
    static constexpr double kTakeSeconds = 20;

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_socket;

    QByteArray defaultServerCtl(const QStringList &arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_socket);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("pactl"), arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
        return process.readAllStandardOutput().trimmed();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(runtime + QStringLiteral("/pulse")) && QDir().mkpath(home));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(runtime + QStringLiteral("/pulse"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_socket = runtime + QStringLiteral("/pulse/native");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
        // The session's own server holds the sound server's name on the
        // session bus; a second one on that bus would give up at start. A bus
        // that is not there leaves it without one, as on a desktop without.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
        env.remove(QStringLiteral("DISPLAY"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // No -n: the packaged default.pa and daemon.conf are read.
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1")});
        QVERIFY2(m_server.waitForStarted(10000), qPrintable(m_server.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_socket) || m_server.state() != QProcess::Running, 20000);
        QVERIFY2(m_server.state() == QProcess::Running, m_server.readAll().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!defaultServerCtl({QStringLiteral("info")}).isEmpty(), 10000);
        // The default script's modules are there (a bare server has none of these).
        const QByteArray modules =
            defaultServerCtl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        QVERIFY2(modules.contains("module-suspend-on-idle") && modules.contains("module-always-sink"),
                 modules.constData());

        QVERIFY(!defaultServerCtl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                   QStringLiteral("sink_name=quser")})
                     .isEmpty());
        QVERIFY(!defaultServerCtl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                   QStringLiteral("rate=44100"), QStringLiteral("frequency=440"),
                                   QStringLiteral("source_name=qusermic")})
                     .isEmpty());
        defaultServerCtl({QStringLiteral("set-default-sink"), QStringLiteral("quser")});
        QCOMPARE(defaultServerCtl({QStringLiteral("get-default-sink")}), QByteArray("quser"));
        // Everything of this process talks to that server from now on.
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toLocal8Bit());
    }

    void cleanupTestCase() {
        qunsetenv("PULSE_SERVER");
        if (m_server.state() == QProcess::NotRunning) return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) m_server.kill();
        m_server.waitForFinished(5000);
    }

    // The microphone stays whole beside an idle output's monitor (once seen
    // heard for only 0.2 s of every 2 s on such a server).
    void microphoneIsHeardThroughoutWithAnIdleOutput() {
        const QRect area(200, 200, 320, 240);
        FlippingWindow window(area);
        RecordingRequest request = areaRequest(area, m_dir.filePath(QStringLiteral("idle.mp4")), true);
        request.microphone = QStringLiteral("qusermic");
        RecordingEngine engine(X11TestSession::recordingEngine());
        TakeRun run;
        run.start(engine, request);
        QTRY_COMPARE_WITH_TIMEOUT(run.starts, 1, 10000);
        QVERIFY(!run.startError);
        QVERIFY(run.report.microphoneRecorded);
        QVERIFY(run.report.systemAudioRecorded);
        QElapsedTimer take;
        take.start();
        while (take.elapsed() < qint64(kTakeSeconds * 1000)) QTest::qWait(10);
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

    // Waits `ms` of wall time with the event loop running.
    static void waitMs(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QTest::qWait(10);
    }

    // Whether any tone `hz` can be heard in every quarter second of [from, to).
    static QString quarterWithout(const std::vector<float> &sound, double hz, double from, double to) {
        constexpr size_t kQuarter = ToneGaps::kRate / 4;
        for (auto at = size_t(from * ToneGaps::kRate); at + kQuarter <= size_t(to * ToneGaps::kRate); at += kQuarter) {
            if (ToneGaps::toneAmplitude(sound, at, kQuarter, hz) < 0.05)
                return QStringLiteral("%1 Hz missing at %2 s").arg(hz).arg(double(at) / ToneGaps::kRate);
        }
        return {};
    }

    // A beep heard on an idle output in the take's first second, shown by a
    // window as it plays: in the file the sound lies where the picture does
    // (without the output's monitor opened during the countdown it came
    // 1.5 s late, or not at all in a short take). Measured in the file, so a
    // busy machine moves both together.
    void aBeepInTheFirstSecondIsInPlace() {
        const QRect area(200, 200, 320, 240);
        XcbSolidWindow window(area, 0x000000);
        QVERIFY(window.ok());
        RecordingRequest request = areaRequest(area, m_dir.filePath(QStringLiteral("beep.mp4")), true);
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

    // A microphone unplugged mid-take and plugged back in (and made the
    // default input, as a desktop does) while a tone plays into the output:
    // the output's tone is in the file to the end, the microphone comes back
    // at its time, the user is told once, and the system-audio stream is
    // still on the output's monitor.
    void aReplugLosesNothingElse() {
        constexpr double kOutputHz = 1000;
        const QByteArray tone = defaultServerCtl({QStringLiteral("load-module"), QStringLiteral("module-sine"),
                                                  QStringLiteral("sink=quser"), QStringLiteral("frequency=1000")});
        QVERIFY(!tone.isEmpty());
        const QStringList plug{QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                               QStringLiteral("rate=44100"), QStringLiteral("frequency=440"),
                               QStringLiteral("source_name=qplug")};
        QByteArray mic = defaultServerCtl(plug);
        QVERIFY(!mic.isEmpty());

        const QRect area(200, 200, 320, 240);
        FlippingWindow window(area);
        RecordingRequest request = areaRequest(area, m_dir.filePath(QStringLiteral("replug.mp4")), true);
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
        defaultServerCtl({QStringLiteral("unload-module"), QString::fromLatin1(mic)});
        const double unplugged = take.elapsed() / 1000.0;
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
        QCOMPARE(lost.front(), AudioMix::Source::mic);
        waitMs(4000);
        mic = defaultServerCtl(plug);
        QVERIFY(!mic.isEmpty());
        defaultServerCtl({QStringLiteral("set-default-source"), QStringLiteral("qplug")});
        const double plugged = take.elapsed() / 1000.0;
        waitMs(6000);
        // Every stream of ours reads the source it was opened on.
        const QByteArray outputs =
            defaultServerCtl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
        const QByteArray sources =
            defaultServerCtl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
        run.stop(engine);
        QTRY_COMPARE_WITH_TIMEOUT(run.stops, 1, 30000);
        QVERIFY(!run.stopError);
        defaultServerCtl({QStringLiteral("unload-module"), QString::fromLatin1(tone)});
        defaultServerCtl({QStringLiteral("unload-module"), QString::fromLatin1(mic)});
        QCOMPARE(lost.size(), 1);

        QByteArray monitorIndex, micIndex;
        for (const QByteArray &line : sources.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() < 2) continue;
            if (fields[1] == "quser.monitor") monitorIndex = fields[0];
            if (fields[1] == "qplug") micIndex = fields[0];
        }
        QVERIFY2(!monitorIndex.isEmpty() && !micIndex.isEmpty(), sources.constData());
        int onMonitor = 0, onMic = 0;
        for (const QByteArray &line : outputs.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() < 2) continue;
            onMonitor += fields[1] == monitorIndex;
            onMic += fields[1] == micIndex;
        }
        QVERIFY2(onMonitor == 1 && onMic == 1, outputs.constData());

        const std::vector<float> sound = MediaProbe::monoSamples(request.outputFile, ToneGaps::kRate);
        const double duration = double(sound.size()) / ToneGaps::kRate;
        QVERIFY2(duration > 13, qPrintable(QString::number(duration)));
        // An output's monitor has no sound from before the output next
        // renders for the new stream: with this output's idle latency, up to
        // two seconds after the start.
        const QString outputMissing = quarterWithout(sound, kOutputHz, 2.5, duration - 0.25);
        QVERIFY2(outputMissing.isEmpty(), qPrintable(outputMissing));
        // The take's file starts a little after the clock above did; a
        // second's margin on either side of the unplugged stretch.
        const QString micBefore = quarterWithout(sound, kMicHz, 0.5, unplugged - 1);
        QVERIFY2(micBefore.isEmpty(), qPrintable(micBefore));
        const QString micAfter = quarterWithout(sound, kMicHz, plugged + 1.5, duration - 0.25);
        QVERIFY2(micAfter.isEmpty(), qPrintable(micAfter));
        // Gone while unplugged: a gap, not sound shifted into it.
        const double gap = ToneGaps::longestGap(sound, kMicHz, unplugged, plugged);
        QVERIFY2(gap > 2.5, qPrintable(QString::number(gap)));
    }
};

QTEST_MAIN(TestRecordingDefaultPulse)
#include "tst_recording_default_pulse.moc"
