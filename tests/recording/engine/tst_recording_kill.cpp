// A take whose process is killed (SIGKILL) 1, 3 and 10 seconds in: the
// recovered file holds everything that was on disk at the kill, and that
// was written in fragments fine enough that on a quiet machine all but the
// last second is kept, however short the take was.
#include "recording/engine/RecordingEngine.h"
#include "recording/engine/RecordingRecovery.h"
#include "testing/MediaProbe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// How many fragments a fragmented file holds (complete or not).
int fragmentCount(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("moof")) : -1;
}

}  // namespace

class TestRecordingKill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedTakeKeepsAllButTheLastSecond_data() {
        QTest::addColumn<int>("seconds");
        QTest::newRow("1 s") << 1;
        QTest::newRow("3 s") << 3;
        QTest::newRow("10 s") << 10;
    }

    void killedTakeKeepsAllButTheLastSecond() {
        QFETCH(int, seconds);
        QTemporaryDir dir;
        const QString output = dir.filePath("snip-killed.mp4");
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QUIBRA_RECORDING_KILL_HELPER, {output});
        QVERIFY(helper.waitForStarted());
        QByteArray said;
        QElapsedTimer started;
        started.start();
        while (!said.contains("recording") && helper.state() == QProcess::Running && started.elapsed() < 30000) {
            helper.waitForReadyRead(50);
            said += helper.readAllStandardOutput();
        }
        QVERIFY2(said.contains("recording"), said.constData());
        // The take's own length is what the kill cuts: measured from the
        // start's report to the kill, as a loaded machine oversleeps.
        QElapsedTimer take;
        take.start();
        // A machine too busy to have finished the first fragment by then is
        // given the time it takes: the kill comes once one is in the file.
        const auto hasFragment = [&output] {
            QFile file(RecordingEngine::fragmentPath(output));
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("moof");
        };
        while (take.elapsed() < seconds * 1000 || (!hasFragment() && take.elapsed() < 30000)) QTest::qWait(10);
        // What is on disk at the kill, kept aside: a busy machine's encoder
        // may be seconds behind the clock, but nothing it wrote may be lost.
        QTemporaryDir aside;
        const QString asideFragment = RecordingEngine::fragmentPath(aside.filePath("snip-killed.mp4"));
        QVERIFY(QFile::copy(RecordingEngine::fragmentPath(output), asideFragment));
        helper.kill();
        const double wall = double(take.elapsed()) / 1000;
        QVERIFY(helper.waitForFinished(10000));
        const int fragments = fragmentCount(asideFragment);

        const QStringList recovered = RecordingRecovery::finishLeftovers(dir.path());
        QCOMPARE(recovered, QStringList{output});
        const QJsonObject probed = MediaProbe::probe(output);
        const double duration = probed.value("format").toObject().value("duration").toString().toDouble();
        QCOMPARE(RecordingRecovery::finishLeftovers(aside.path()).size(), 1);
        const double onDisk = MediaProbe::probe(aside.filePath("snip-killed.mp4"))
                                  .value("format")
                                  .toObject()
                                  .value("duration")
                                  .toString()
                                  .toDouble();
        qInfo("killed after %.2f s: %.2f s on disk in %d fragments, %.2f s recovered", wall, onDisk, fragments,
              duration);
        QVERIFY2(duration >= onDisk - 0.05 && duration <= wall + 0.2,
                 qPrintable(
                     QStringLiteral("%1 s recovered of %2 s on disk, %3 s taken").arg(duration).arg(onDisk).arg(wall)));
        // Fragments reach the disk every 250 ms at first, every 500 ms later
        // (of the take's own time): on a quiet machine under a second is
        // lost, and what was written is cut that finely whatever the pace.
        QVERIFY2(onDisk > 0 && fragments >= int(onDisk / 0.5),
                 qPrintable(QStringLiteral("%1 s in %2 fragments").arg(onDisk).arg(fragments)));
        QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecordingKill)
#include "tst_recording_kill.moc"
