#include "platform/audio/PulseAudioCapture.h"
#include "testing/X11RecordingEngine.h"
#include "recording/engine/MicLevelMonitor.h"
#include "recording/engine/RecordingEngine.h"
#include "testing/MediaProbe.h"
#include "testing/RecordingAreas.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

void waitRealMs(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QTest::qWait(10);
}

}  // namespace

// The real layers together: grabs of the test session's Xvfb screen, its
// sound server's sine microphone "qsine" and the null sink's monitor.
class TestRecordingReal : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void recordsTheScreenAndTheMicrophone() {
        // An odd area with something moving in it.
        const QRect area(100, 100, 641, 481);
        FlippingWindow window(area);

        RecordingEngine engine(X11TestSession::recordingEngine());
        const RecordingRequest request = areaRequest(area, m_dir.filePath("real.mp4"), true);
        std::vector<EngineError> failures;
        TakeRun run;
        // The file runs from the start to the stop, minus the pause; each
        // span is read on the clock where it surely had and had not yet
        // happened, as a loaded machine oversleeps and answers late.
        QElapsedTimer clock;
        clock.start();
        run.start(engine, request, [&](const EngineError &error) { failures.push_back(error); });
        QTRY_COMPARE_WITH_TIMEOUT(run.starts, 1, 10000);
        const double startedBy = double(clock.elapsed()) / 1000;
        QVERIFY(!run.startError);
        QVERIFY(run.report.microphoneRecorded);
        QVERIFY(run.report.systemAudioRecorded);
        QCOMPARE(run.report.outputSize, QSize(640, 480));
        waitRealMs(2500);
        const double pauseAsked = double(clock.elapsed()) / 1000;
        engine.pause();
        const double pausedBy = double(clock.elapsed()) / 1000;
        waitRealMs(1000);
        const double resumeAsked = double(clock.elapsed()) / 1000;
        engine.resume();
        const double resumedBy = double(clock.elapsed()) / 1000;
        waitRealMs(2500);
        const double stopAsked = double(clock.elapsed()) / 1000;
        run.stop(engine);
        QTRY_COMPARE_WITH_TIMEOUT(run.stops, 1, 20000);
        const double stoppedBy = double(clock.elapsed()) / 1000;
        const double least = stopAsked - startedBy - (resumedBy - pauseAsked);
        const double most = stoppedBy - (resumeAsked - pausedBy);
        QVERIFY(!run.stopError);
        QVERIFY(failures.empty());

        const QJsonObject probed = MediaProbe::probe(request.outputFile);
        QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
        QCOMPARE(MediaProbe::streamCount(probed, "audio"), 1);
        const QJsonObject video = MediaProbe::stream(probed, "video");
        QCOMPARE(video.value("profile").toString(), "High");
        QCOMPARE(video.value("width").toInt(), 640);
        QCOMPARE(video.value("height").toInt(), 480);
        const QJsonObject audio = MediaProbe::stream(probed, "audio");
        QCOMPARE(audio.value("codec_name").toString(), "aac");
        QCOMPARE(audio.value("channels").toInt(), 1);
        QCOMPARE(audio.value("sample_rate").toString(), "44100");
        const double duration = probed.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(duration > least - 0.3 && duration < most + 0.3,
                 qPrintable(QStringLiteral("%1 s, the take %2 to %3 s").arg(duration).arg(least).arg(most)));
        const auto packets = MediaProbe::videoPackets(request.outputFile);
        // 30 frames a second at full pace; a loaded test machine may drop
        // some (the sustained rate is measured in bench/recording).
        QVERIFY2(double(packets.size()) > duration * 18 && double(packets.size()) <= duration * 30 + 1,
                 qPrintable(QString::number(packets.size())));
        QVERIFY(packets.front().key);
        size_t lastKey = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            if (packets[i].key) lastKey = i;
            QVERIFY(i - lastKey < 30);
        }
        // The sine source hands over two seconds at a time, stamped when
        // they were captured; the mixer waits for them. That its tone is
        // heard throughout is checked in tst_recording_continuity; here,
        // that it reaches the file at all.
        const std::vector<float> sound = MediaProbe::monoSamples(request.outputFile);
        QVERIFY(std::abs(double(sound.size()) / 44100 - duration) < 0.1);
        int toneWindows = 0;
        for (double t = 0; t + 0.1 <= duration; t += 0.1)
            toneWindows += MediaProbe::rms(sound, t, t + 0.1) > 0.3 ? 1 : 0;
        QVERIFY2(toneWindows >= 3, qPrintable(QString::number(toneWindows)));
    }

    void meterReadsTheSineMicrophone() {
        MicLevelMonitor monitor;
        monitor.start("qsine");
        QTRY_VERIFY_WITH_TIMEOUT(monitor.level() > 0.5f, 5000);
        monitor.stop();
        QCOMPARE(monitor.level(), 0.0f);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecordingReal)
#include "tst_recording_real.moc"
