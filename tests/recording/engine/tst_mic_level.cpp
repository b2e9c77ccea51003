#include "EngineFakes.h"
#include "recording/engine/MicLevelMeter.h"
#include "recording/engine/MicLevelMonitor.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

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
