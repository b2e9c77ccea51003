#include "SourceDeliveryWatch.h"
#include "ToneGaps.h"
#include "recording/engine/RecordingEngine.h"
#include "testing/X11RecordingEngine.h"
#include "testing/MediaProbe.h"
#include "testing/RecordingAreas.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

using ToneGaps::longestGap;
constexpr double kMicHz = 440;      // the session's sine microphone "qsine"
constexpr double kSystemHz = 1000;  // a tone played into the null sink "qtest"
constexpr double kTakeSeconds = 20;
// How long a take waits for a source's sound that the server hands over
// late before it writes on without it; what comes later than that is lost.
constexpr double kLateSoundWait = 3.0;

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

        // The server's own delivery of both sources, beside the take's.
        SourceDeliveryWatch micWatch("qsine");
        QVERIFY(micWatch.isOpen());
        std::optional<SourceDeliveryWatch> monitorWatch;
        if (tone) {
            monitorWatch.emplace("qtest.monitor");
            QVERIFY(monitorWatch->isOpen());
        }

        const QRect area(200, 200, 320, 240);
        XcbSolidWindow window(area, 0x336699);
        RecordingEngine engine(X11TestSession::recordingEngine());
        const RecordingRequest request = areaRequest(
            area, m_dir.filePath(QStringLiteral("%1.mp4").arg(QTest::currentDataTag()).replace(' ', '-')), system);
        TakeRun run;
        run.start(engine, request);
        QTRY_COMPARE_WITH_TIMEOUT(run.starts, 1, 10000);
        const double startedAt = SourceDeliveryWatch::seconds();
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
        // A sound server starved of CPU (or stopped) delivers nothing for a
        // while. The sine microphone then renders what it missed, all of it
        // late, stamped where it belongs: the take keeps what comes within its
        // wait for late sound, and the place of the rest, from the silence's
        // start on, was written silent meanwhile. Only that stretch is
        // excused, and only when the server's own delivery to a client of its
        // own shows the silence; the sine source renders two seconds at a
        // time, so nothing is excused while the server keeps its pace.
        // The first half second may miss what the sources had not handed over yet.
        const SourceDeliveryWatch::Silence micSilence =
            micWatch.longestSilence(startedAt, SourceDeliveryWatch::seconds());
        const double late = micSilence.seconds() - kLateSoundWait;
        double micGap = 0;
        if (late > 0) {
            // Where the lost sound lies in the file, give or take the second
            // between the first frame and the start being reported here.
            const double lostFrom = micSilence.from - startedAt - 1,
                         lostTo = micSilence.to - startedAt - kLateSoundWait + 1;
            qInfo(
                "the sound server delivered nothing of the microphone for %.2f s: %.2f s of it excused from %.2f s to "
                "%.2f s",
                micSilence.seconds(), late, lostFrom, lostTo);
            micGap =
                std::max({longestGap(sound, kMicHz, 0.5, lostFrom), longestGap(sound, kMicHz, lostFrom, lostTo) - late,
                          longestGap(sound, kMicHz, lostTo, duration)});
        } else {
            micGap = longestGap(sound, kMicHz, 0.5, duration);
        }
        QVERIFY2(micGap <= 0.1, qPrintable(QStringLiteral("microphone silent for %1 s").arg(micGap)));
        if (tone) {
            // The sound server starts a monitor stream up to about a second
            // after it opened (nothing of that time is ever delivered), and
            // its latency reports settle over the next two seconds: a jump in
            // them places the sound anew (once seen leaving 0.16 s silent near
            // 2.8 s). While the output is suspended it plays nothing; before
            // and after, the tone.
            const auto window = [&](double from, double to) {
                // The null sink does not render what it missed while the
                // server stood still: that stretch of its tone never exists.
                // Playing, its monitor delivers at least every 0.15 s.
                const double silence = monitorWatch->longestSilence(startedAt + from, startedAt + to).seconds();
                if (silence > 0.5) qInfo("the sound server delivered nothing of the output for %.2f s", silence);
                return std::max(0.0, longestGap(sound, kSystemHz, from, to) - (silence > 0.5 ? silence : 0.0));
            };
            const double toneGap = suspend ? std::max(window(3.5, 6.5), window(14.5, duration)) : window(3.5, duration);
            QVERIFY2(toneGap <= 0.1,
                     qPrintable(QStringLiteral("system audio silent for %1 s more than the server was").arg(toneGap)));
        } else {
            QVERIFY(longestGap(sound, kSystemHz, 0.5, duration) > duration - 1);
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecordingContinuity)
#include "tst_recording_continuity.moc"
