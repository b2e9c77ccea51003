/*
 * Plants two unfinished takes and one file of plain text in a temporary folder, runs
 * finishLeftovers on it once, and checks the returned paths, the streams in the recovered files,
 * what is left on disk and the log.
 */
#include "recording/engine/RecordingRecovery.h"
#include "testing/LogCapture.h"
#include "testing/AbandonedTake.h"
#include "testing/MediaProbe.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Takes cut short by the end of the application.
class TestRecordingRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leftoversBecomeRecordings() {
        LogCapture log;
        QTemporaryDir dir;
        writeAbandonedTake(dir.filePath("snip-1.mp4"));
        writeAbandonedTake(dir.filePath("snip-2.mp4"));
        QFile taken(dir.filePath("snip-2.mp4"));  // the name is in use
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        // Named like a leftover but holding no media: it must be missing from the returned list,
        // yet its file must be gone too.
        QFile junk(dir.filePath(".snip-3.mp4.recording"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a recording");
        junk.close();

        const QStringList recovered = RecordingRecovery::finishLeftovers(dir.path());
        // The order counts in this comparison. The occupied snip-2.mp4 is not replaced; its take
        // goes beside it under a changed name.
        QCOMPARE(recovered, QStringList({dir.filePath("snip-1.mp4"), dir.filePath("snip-2 (recovered).mp4")}));
        for (const QString &file : recovered) {
            const QJsonObject probed = MediaProbe::probe(file);
            QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
            QCOMPARE(MediaProbe::streamCount(probed, "audio"), 1);
            // Everything up to the last complete fragment (one a second).
            QVERIFY(MediaProbe::grayFrames(file, 320, 240).size() >= 30);
        }
        // Without QDir::Hidden the dot files would not be listed and this check would pass
        // whatever was left.
        QVERIFY(QDir(dir.path()).entryList({".*.recording"}, QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(log.contains("unfinished take recovered — "));
        QVERIFY(log.contains("unfinished take discarded — "));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestRecordingRecovery)
#include "tst_recording_recovery.moc"
