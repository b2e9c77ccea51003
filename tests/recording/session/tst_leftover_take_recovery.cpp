#include "recording/session/LeftoverTakeRecovery.h"
#include "testing/AbandonedTake.h"
#include "testing/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

// Takes a crash left unfinished are finished on a worker: the main thread
// answers meanwhile, they reach the vault once all are done, and the end of
// the application waits for a file being rewritten.
class TestLeftoverTakeRecovery : public QObject {
    Q_OBJECT

    static QStringList fragments(const QString &folder) {
        return QDir(folder).entryList({QStringLiteral(".*.recording")}, QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void theMainThreadAnswersWhileTakesAreFinished() {
        QTemporaryDir dir;
        writeAbandonedTake(dir.filePath("snip-1.mp4"));
        writeAbandonedTake(dir.filePath("snip-2.mp4"));
        QFile junk(dir.filePath(".snip-3.mp4.recording"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a recording");
        junk.close();

        // The worker is held at its first take until the test lets it go.
        QSemaphore held;
        std::atomic<bool> offTheMainThread = true;
        QThread *const mainThread = QThread::currentThread();
        LeftoverTakeRecovery recovery(dir.path(), [&](const RecordingRecovery::Leftover &leftover) {
            held.acquire();
            if (QThread::currentThread() == mainThread) offTheMainThread = false;
            return LeftoverTakeRecovery::finishAndDescribe(leftover);
        });
        QCOMPARE(recovery.found(), 3);
        QList<PendingRecording> adopted;
        int adoptions = 0;
        QObject vault;
        recovery.whenDone(&vault, [&](const QList<PendingRecording> &takes) {
            adopted = takes;
            ++adoptions;
        });
        // The event loop turns while the rewrite is held.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(10);
        QTRY_VERIFY(ticks >= 5);
        QCOMPARE(adoptions, 0);
        QCOMPARE(fragments(dir.path()).size(), 3);

        held.release(3);
        QTRY_COMPARE_WITH_TIMEOUT(adoptions, 1, 30000);
        QVERIFY(offTheMainThread);
        QCOMPARE(adopted.size(), 2);
        QCOMPARE(adopted.at(0).url, dir.filePath("snip-1.mp4"));
        QCOMPARE(adopted.at(1).url, dir.filePath("snip-2.mp4"));
        QCOMPARE(adopted.at(0).resolution, QStringLiteral("320×240"));
        QCOMPARE(adopted.at(0).fps, 30);
        QVERIFY(fragments(dir.path()).isEmpty());

        // A later caller hears at once; one whose context went, never.
        int late = 0;
        recovery.whenDone(&vault, [&late](const QList<PendingRecording> &) { ++late; });
        QCOMPARE(late, 1);
        QCOMPARE(adoptions, 1);
    }

    // The vault goes before the worker is done: nothing is handed to it.
    void aGoneVaultHearsNothing() {
        QTemporaryDir dir;
        writeAbandonedTake(dir.filePath("snip-1.mp4"));
        QSemaphore held;
        LeftoverTakeRecovery recovery(dir.path(), [&](const RecordingRecovery::Leftover &leftover) {
            held.acquire();
            return LeftoverTakeRecovery::finishAndDescribe(leftover);
        });
        int adoptions = 0;
        {
            QObject vault;
            recovery.whenDone(&vault, [&adoptions](const QList<PendingRecording> &) { ++adoptions; });
        }
        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(fragments(dir.path()).isEmpty(), 30000);
        // The worker's hand-over has been through the event loop.
        QTRY_VERIFY(recovery.done());
        QCOMPARE(adoptions, 0);
    }

    // Quitting in the middle of the rewrite waits for it: the file is whole.
    void theEndWaitsForTheFile() {
        QTemporaryDir dir;
        writeAbandonedTake(dir.filePath("snip-1.mp4"));
        {
            LeftoverTakeRecovery recovery(dir.path());
            QCOMPARE(recovery.found(), 1);
        }
        QVERIFY(fragments(dir.path()).isEmpty());
        const QJsonObject probed = MediaProbe::probe(dir.filePath("snip-1.mp4"));
        QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
        QVERIFY(MediaProbe::grayFrames(dir.filePath("snip-1.mp4"), 320, 240).size() >= 30);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestLeftoverTakeRecovery)
#include "tst_leftover_take_recovery.moc"
