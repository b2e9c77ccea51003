// The stored list of failed and running video uploads: a running upload's
// progress and the changes of which uploads are listed never make the main
// thread wait for the settings file, the writes keep the order of the
// changes, and the list is on disk when the program goes right after a
// change.
#include "cloud/FailedVideoUploadList.h"
#include "support/SettingsWriteBehind.h"
#include "testing/HeldSettingsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

FailedVideoUpload running(const QString &path) {
    return FailedVideoUpload(QUuid::createUuid(), path, QStringLiteral("clip.mp4"), QStringLiteral("1080"), 60, 12000,
                             QString(), QDateTime::currentDateTimeUtc(), std::nullopt, true);
}

std::vector<FailedVideoUpload> onDisk(const QString &file) {
    return FailedVideoUpload::decodeList(
        HeldSettingsFile::onDisk(file, QLatin1String(FailedVideoUploadList::kKey)).toString());
}

}  // namespace

class TestFailedVideoUploadList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fifty progress steps while the file's lock is held: none waits for it
    // (a write on the main thread would wait 30 s for a lock this process
    // holds), they share at most two writes, and the last step is on disk
    // when the list and its store go right after the lock is let go.
    void progressNeverWaitsForTheFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath("q.conf");
        const QString clip = dir.filePath("clip.mp4");
        int changes = 0;
        {
            QSettings store(file, QSettings::IniFormat);
            SettingsWriteBehind writer(store);  // as the application's settings have
            FailedVideoUploadList list(store, [&] { ++changes; });
            list.record(running(clip));
            HeldSettingsFile held(file);
            QVERIFY(held.isHeld());
            QElapsedTimer clock;
            clock.start();
            for (int percent = 1; percent <= 50; ++percent) {
                list.noteProgress(clip, percent / 100.0);
                list.noteProgress(clip, percent / 100.0 + 0.001);  // the same whole percent: nothing stored
                QCoreApplication::processEvents();
            }
            QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(changes, 51);
            QCOMPARE(list.progressOf(clip), std::optional<double>(0.501));
            held.release();
            QTRY_VERIFY(writer.writes() >= 1);
            QTest::qWait(100);
            QVERIFY2(writer.writes() <= 2, qPrintable(QString::number(writer.writes())));
            list.noteProgress(clip, 0.51);
        }  // the program quits
        const std::vector<FailedVideoUpload> stored = onDisk(file);
        QCOMPARE(stored.size(), size_t(1));
        QVERIFY(stored[0].inProgress);
        QCOMPARE(FailedVideoUpload::percent(stored[0].progress.value_or(0)), 51);
    }

    // Listing and removing uploads while the file's lock is held: no call
    // waits for it (a write on the main thread would wait until the hold
    // ends, 20 s). Once the writes asked for are done, the file itself holds
    // the list as the last change left it (an earlier copy never lands
    // after a later one), and a change made right before the program quits
    // is on disk too.
    void listedUploadsAreWrittenOffTheMainThreadInOrder() {
        QTemporaryDir dir;
        const QString file = dir.filePath("q.conf");
        const auto paths = [](const std::vector<FailedVideoUpload> &entries) {
            QStringList names;
            for (const FailedVideoUpload &entry : entries) names << QFileInfo(entry.filePath).fileName();
            return names;
        };
        {
            QSettings store(file, QSettings::IniFormat);
            SettingsWriteBehind writer(store);
            FailedVideoUploadList list(store, {});
            HeldSettingsFile held(file);
            QVERIFY(held.isHeld());
            QElapsedTimer clock;
            clock.start();
            list.record(running(dir.filePath("a.mp4")));
            list.record(running(dir.filePath("b.mp4")));
            list.record(running(dir.filePath("c.mp4")));
            list.remove(dir.filePath("b.mp4"));
            QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(paths(list.entries()), QStringList({"c.mp4", "a.mp4"}));
            QVERIFY(onDisk(file).empty());  // still held

            held.release();
            writer.waitForWrites();
            QCOMPARE(paths(onDisk(file)), QStringList({"c.mp4", "a.mp4"}));

            list.remove(dir.filePath("c.mp4"));
            writer.waitForWrites();
            QCOMPARE(paths(onDisk(file)), QStringList({"a.mp4"}));

            // A burst of changes: whichever copies the worker takes, the
            // last one lands last.
            for (int i = 0; i < 30; ++i) {
                list.record(running(dir.filePath(QStringLiteral("x%1.mp4").arg(i))));
                if (i % 2) list.remove(dir.filePath(QStringLiteral("x%1.mp4").arg(i)));
            }
            writer.waitForWrites();
            QCOMPARE(paths(onDisk(file)), paths(list.entries()));
            QVERIFY(paths(onDisk(file)).size() >= 10);

            list.record(running(dir.filePath("last.mp4")));
        }  // the program quits right after
        QCOMPARE(paths(onDisk(file)).value(0), "last.mp4");
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestFailedVideoUploadList)
#include "tst_failed_video_upload_list.moc"
