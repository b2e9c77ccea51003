#include "EngineFakes.h"
#include "recording/engine/MicLevelMeter.h"
#include "recording/engine/MicLevelMonitor.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cmath>
#include <condition_variable>

namespace {

// A sound server that takes its time to open a stream: open() waits until
// let go (or 20 s). Says which thread the backend was destroyed on and how
// many of its streams are still open.
struct SlowServer {
    std::mutex mutex;
    std::condition_variable changed;
    bool opening = false, letGo = false;
    std::atomic<int> live{0};
    std::atomic<bool> backendGone{false};
    std::atomic<bool> goneOnMainThread{false};

    void waitToBeLetGo() {
        std::unique_lock lock(mutex);
        opening = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [this] { return letGo; });
    }
    bool isOpening() {
        std::lock_guard lock(mutex);
        return opening;
    }
    void letGoNow() {
        std::lock_guard lock(mutex);
        letGo = true;
        changed.notify_all();
    }
};

class SlowBackend : public AudioCaptureBackend {
public:
    explicit SlowBackend(std::shared_ptr<SlowServer> server) : m_server(std::move(server)) {}
    ~SlowBackend() override {
        m_server->goneOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        m_server->backendGone = true;
    }
    std::unique_ptr<AudioCaptureStream> open(const QString &, ChunkHandler, FailureHandler,
                                             AudioCaptureError *) override {
        m_server->waitToBeLetGo();
        return std::make_unique<Stream>(m_server->live);
    }

private:
    struct Stream : AudioCaptureStream {
        explicit Stream(std::atomic<int> &live) : m_live(live) { ++m_live; }
        ~Stream() override { --m_live; }
        std::atomic<int> &m_live;
    };
    std::shared_ptr<SlowServer> m_server;
};

}  // namespace

class TestMicLevel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mapsDecibelsToTheNeedle_data() {
        QTest::addColumn<float>("decibels");
        QTest::addColumn<float>("target");
        QTest::newRow("far below the floor") << -80.0f << 0.0f;
        QTest::newRow("floor") << -60.0f << 0.0f;
        QTest::newRow("-30 dB") << -30.0f << 0.5f;
        QTest::newRow("-9 dB") << -9.0f << 0.85f;
        QTest::newRow("full scale") << 0.0f << 1.0f;
        QTest::newRow("above full scale") << 3.0f << 1.0f;
        QTest::newRow("silence") << MicLevelMeter::kSilenceDecibels << 0.0f;
        QTest::newRow("not a number") << std::nanf("") << 0.0f;
    }
    void mapsDecibelsToTheNeedle() {
        QFETCH(float, decibels);
        QFETCH(float, target);
        QVERIFY(std::abs(MicLevelMeter::target(decibels) - target) < 1e-6f);
    }

    void easesHalfwayEachReading() {
        float level = 0;
        const float steps[] = {0.25f, 0.375f, 0.4375f};
        for (const float expected : steps) {
            level = MicLevelMeter::smoothed(level, MicLevelMeter::target(-30));
            QCOMPARE(level, expected);
        }
    }

    // 50 ms windows; the louder channel counts.
    void measuresTheLoudestChannel() {
        MicLevelMeter::Window window(48000, 2);
        std::vector<float> samples(2400 * 2 + 100 * 2);
        for (size_t i = 0; i < samples.size(); i += 2) {
            const float sign = (i / 2) % 2 ? 1.0f : -1.0f;
            samples[i] = sign * 0.1f;       // -20 dB
            samples[i + 1] = sign * 0.01f;  // -40 dB
        }
        const std::vector<float> levels = window.add(samples.data(), 2500);
        QCOMPARE(levels.size(), size_t(1));
        QVERIFY(std::abs(levels[0] + 20.0f) < 0.01f);
        QVERIFY(window.add(samples.data(), 2299).empty());
        QCOMPARE(window.add(samples.data(), 1).size(), size_t(1));
        std::vector<float> silence(2400 * 2, 0.0f);
        QCOMPARE(window.add(silence.data(), 2400).front(), MicLevelMeter::kSilenceDecibels);
    }

    void followsTheMicrophoneAndStops() {
        auto audio = std::make_shared<ToneBackend>();
        audio->toneFor = [](const QString &) { return ToneBackend::Tone{440, 0.5f}; };  // -9 dB RMS
        MicLevelMonitor monitor(audio);
        QSignalSpy changed(&monitor, &MicLevelMonitor::levelChanged);
        monitor.start("fake-mic");
        QTRY_VERIFY(monitor.level() > 0.8f);
        QVERIFY(monitor.level() < 0.86f);
        QVERIFY(changed.count() >= 3);  // eased, not jumped
        monitor.stop();
        QCOMPARE(monitor.level(), 0.0f);
        QVERIFY(!monitor.isRunning());

        // Another microphone: the needle starts from 0 again.
        monitor.start("fake-mic");
        QCOMPARE(monitor.level(), 0.0f);
        QTRY_VERIFY(monitor.level() > 0.8f);
        QTRY_COMPARE(audio->opened.load(), 2);
        monitor.stop();
    }

    // The recorder panel closes, its monitor with it, while the microphone
    // is still opening: the main thread goes on at once (20 s here when it
    // waits for the open). The stream that opens afterwards is closed again,
    // and the backend, whose sound server connection joins a thread when it
    // closes, is let go off the main thread.
    void closingNeverWaitsForTheMicrophone() {
        auto server = std::make_shared<SlowServer>();
        auto monitor = std::make_unique<MicLevelMonitor>(std::make_shared<SlowBackend>(server));
        monitor->start("slow-mic");
        QTRY_VERIFY_WITH_TIMEOUT(server->isOpening(), 10000);
        QElapsedTimer closing;
        closing.start();
        monitor.reset();
        const qint64 waited = closing.elapsed();
        server->letGoNow();
        QVERIFY2(waited < 10000, qPrintable(QStringLiteral("the monitor went after %1 ms").arg(waited)));
        QTRY_VERIFY_WITH_TIMEOUT(server->backendGone, 20000);
        QVERIFY(!server->goneOnMainThread);
        QCOMPARE(server->live.load(), 0);
    }

    void staysAtZeroWithoutAMicrophone() {
        auto audio = std::make_shared<ToneBackend>();
        MicLevelMonitor monitor(audio);
        monitor.start(QString());
        QVERIFY(!monitor.isRunning());
        monitor.start("missing-mic");
        QTest::qWait(300);
        QCOMPARE(monitor.level(), 0.0f);
        QCOMPARE(audio->opened.load(), 0);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestMicLevel)
#include "tst_mic_level.moc"
