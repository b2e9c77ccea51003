#include "ToneGaps.h"
#include "recording/engine/RecordingEngine.h"
#include "testing/X11RecordingEngine.h"
#include "testing/MediaProbe.h"
#include "testing/RecordingAreas.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using ToneGaps::longestGap;
constexpr double kMicHz = 440;      // the session's sine microphone "qsine"
constexpr double kSystemHz = 1000;  // a tone played into the null sink "qtest"
constexpr double kTakeSeconds = 20;

void waitMs(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QTest::qWait(10);
}

QByteArray pactl(const QStringList &arguments) {
    QProcess process;
    process.start("pactl", arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput().trimmed();
}

}  // namespace

// Real takes with the session's sound server: the sine microphone beside
// the default output's monitor, whether the output is idle, plays a tone or
// is suspended for a while. Every source must be heard throughout.
class TestRecordingContinuity : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void everySourceIsHeardThroughout_data() {
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("tone");
        QTest::addColumn<bool>("suspend");
        QTest::newRow("system audio, output idle") << true << false << false;
        QTest::newRow("system audio, a tone playing") << true << true << false;
        QTest::newRow("system audio, output suspended mid-take") << true << true << true;
        QTest::newRow("microphone only") << false << false << false;
    }
    void everySourceIsHeardThroughout() {
        QFETCH(bool, system);
        QFETCH(bool, tone);
        QFETCH(bool, suspend);
        QByteArray toneModule;
        if (tone) {
            toneModule =
                pactl({"load-module", "module-sine", "sink=qtest", QStringLiteral("frequency=%1").arg(kSystemHz)});
            QVERIFY(!toneModule.isEmpty());
        }
        auto unload = qScopeGuard([&] {
            if (!toneModule.isEmpty()) pactl({"unload-module", QString::fromLatin1(toneModule)});
            pactl({"suspend-sink", "qtest", "0"});
        });

        const QRect area(200, 200, 320, 240);
        XcbSolidWindow window(area, 0x336699);
        RecordingEngine engine(X11TestSession::recordingEngine());
        const RecordingRequest request = areaRequest(
            area, m_dir.filePath(QStringLiteral("%1.mp4").arg(QTest::currentDataTag()).replace(' ', '-')), system);
        TakeRun run;
        run.start(engine, request);
        QTRY_COMPARE_WITH_TIMEOUT(run.starts, 1, 10000);
        QVERIFY(!run.startError);
        QVERIFY(run.report.microphoneRecorded);
        QCOMPARE(run.report.systemAudioRecorded, system);
        if (suspend) {
            waitMs(7000);
            pactl({"suspend-sink", "qtest", "1"});
            waitMs(6000);
            pactl({"suspend-sink", "qtest", "0"});
            waitMs(7000);
        } else {
            waitMs(qint64(kTakeSeconds * 1000));
        }
        run.stop(engine);
        QTRY_COMPARE_WITH_TIMEOUT(run.stops, 1, 30000);
        QVERIFY(!run.stopError);

        const std::vector<float> sound = MediaProbe::monoSamples(request.outputFile, ToneGaps::kRate);
        const double duration = double(sound.size()) / ToneGaps::kRate;
        QVERIFY2(duration > kTakeSeconds - 1, qPrintable(QString::number(duration)));
        // The first half second may miss what the sources had not handed over yet.
        const double micGap = longestGap(sound, kMicHz, 0.5, duration);
        QVERIFY2(micGap <= 0.1, qPrintable(QStringLiteral("microphone silent for %1 s").arg(micGap)));
        if (tone) {
            // The sound server starts a monitor stream up to about a second
            // after it opened (nothing of that time is ever delivered), and
            // its latency reports settle over the next two seconds: a jump in
            // them places the sound anew (once seen leaving 0.16 s silent near
            // 2.8 s). While the output is suspended it plays nothing; before
            // and after, the tone.
            const double toneGap =
                suspend ? std::max(longestGap(sound, kSystemHz, 3.5, 6.5), longestGap(sound, kSystemHz, 14.5, duration))
                        : longestGap(sound, kSystemHz, 3.5, duration);
            QVERIFY2(toneGap <= 0.1, qPrintable(QStringLiteral("system audio silent for %1 s").arg(toneGap)));
        } else {
            QVERIFY(longestGap(sound, kSystemHz, 0.5, duration) > duration - 1);
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecordingContinuity)
#include "tst_recording_continuity.moc"
