// Settings files written behind the main thread: a change is in memory at
// once and on disk soon after, without the main thread waiting for the file
// (its lock, its rewrite, its flush to disk); changes made while a write
// runs share the next one; and nothing is lost when the store goes right
// after a change.
#include "support/SettingsWriteBehind.h"
#include "testing/HeldSettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

class TestSettingsWriteBehind : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With the file's lock held, neither the save nor the store's own
    // deferred write (the next turn of the event loop) waits for it; a
    // write on the main thread would wait until the lock is released, or
    // 30 s for a lock held by this process.
    void changesNeverWaitForTheFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath("q.conf");
        QSettings store(file, QSettings::IniFormat);
        SettingsWriteBehind writer(store);
        HeldSettingsFile held(file);
        QVERIFY(held.isHeld());
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 50; ++i) {
            store.setValue("count", i);
            SettingsWriteBehind::save(store);
            QCoreApplication::processEvents();
        }
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(store.value("count").toInt(), 50);  // read back from memory at once
        QVERIFY(!HeldSettingsFile::onDisk(file, "count").isValid());

        held.release();
        QCOMPARE(SettingsWriteBehind::of(store), &writer);
        QTRY_COMPARE_WITH_TIMEOUT(HeldSettingsFile::onDisk(file, "count").toInt(), 50, 20000);
        // The first write waited for the lock; the other 49 changes shared
        // at most one more.
        QTRY_VERIFY(writer.writes() >= 1);
        QTest::qWait(100);
        QVERIFY2(writer.writes() <= 2, qPrintable(QString::number(writer.writes())));
    }

    // The store and its write-behind going right after a change (the
    // application quitting) still leave every change on disk, whether the
    // worker wrote it yet or not; values set with no save of their own too.
    void lastChangesReachTheDiskWhenTheStoreGoes() {
        QTemporaryDir dir;
        const QString file = dir.filePath("q.conf");
        for (int round = 0; round < 20; ++round) {
            {
                QSettings store(file, QSettings::IniFormat);
                SettingsWriteBehind writer(store);
                store.setValue("round", round);
                SettingsWriteBehind::save(store);
                store.setValue("after", round);
                QCoreApplication::processEvents();  // the store's own deferred write
                store.remove("gone");
            }
            QCOMPARE(HeldSettingsFile::onDisk(file, "round").toInt(), round);
            QCOMPARE(HeldSettingsFile::onDisk(file, "after").toInt(), round);
            QVERIFY(!HeldSettingsFile::onDisk(file, "gone").isValid());
            QSettings(file, QSettings::IniFormat).setValue("gone", "back");  // for the next round
        }
    }

    // A new file an earlier write left behind (a crash in the middle of it)
    // is cleared away, and never stands in the way of the next write.
    void filesOfAnInterruptedWriteGo() {
        QTemporaryDir dir;
        const QString file = dir.filePath("q.conf");
        const QString left = file + QStringLiteral(".%1-1.writing").arg(QCoreApplication::applicationPid());
        QFile stale(left);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("[General]\nstale=1\n");
        stale.close();
        QSettings store(file, QSettings::IniFormat);
        SettingsWriteBehind writer(store);
        store.setValue("fresh", 2);
        SettingsWriteBehind::save(store);
        QTRY_COMPARE(writer.writes(), 1);
        QCOMPARE(HeldSettingsFile::onDisk(file, "fresh").toInt(), 2);
        QVERIFY(!HeldSettingsFile::onDisk(file, "stale").isValid());
        QCOMPARE(QDir(dir.path()).entryList({"*.writing"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // A store without a write-behind is written by save() before it
    // returns, as a store's writer off its thread.
    void saveWithoutAWriteBehindWritesAtOnce() {
        QTemporaryDir dir;
        const QString file = dir.filePath("q.conf");
        QSettings store(file, QSettings::IniFormat);
        store.setValue("key", "value");
        SettingsWriteBehind::save(store);
        QCOMPARE(HeldSettingsFile::onDisk(file, "key").toString(), QStringLiteral("value"));
        {
            SettingsWriteBehind writer(store);
            std::thread([&] {
                store.setValue("key", "other");
                SettingsWriteBehind::save(store);
            }).join();
            QCOMPARE(HeldSettingsFile::onDisk(file, "key").toString(), QStringLiteral("other"));
            QCOMPARE(writer.writes(), 0);
        }
    }

    // Values of every kind the application stores come back from the file
    // the worker wrote as they went in, beside what the file held before.
    void everyKindOfValueSurvivesTheRewrite() {
        QTemporaryDir dir;
        const QString file = dir.filePath("q.conf");
        QSettings(file, QSettings::IniFormat).setValue("group/older", QStringList{"a", "b, c"});
        const QList<std::pair<QString, QVariant>> values = {
            {"text", QStringLiteral("a \"quoted\", comma; line\nbreak é")},
            {"number", 42},
            {"fraction", 2.5},
            {"switch", true},
            {"bytes", QByteArray("{\"json\":[1,2]}\0raw", 17)},
            {"list", QStringList{"x", "y"}},
            {"group/inner", QStringLiteral("in a group")},
        };
        {
            QSettings store(file, QSettings::IniFormat);
            SettingsWriteBehind writer(store);
            for (const auto &[key, value] : values) store.setValue(key, value);
            SettingsWriteBehind::save(store);
            QTRY_COMPARE(writer.writes(), 1);
            // The file as the worker left it, before the store's own last write.
            QVERIFY(QFile::copy(file, dir.filePath("copy.conf")));
            QSettings reread(dir.filePath("copy.conf"), QSettings::IniFormat);
            for (const auto &[key, value] : values) QCOMPARE(reread.value(key).toString(), value.toString());
            QCOMPARE(reread.value("bytes").toByteArray(), values[4].second.toByteArray());
            QCOMPARE(reread.value("list").toStringList(), QStringList({"x", "y"}));
            QCOMPARE(reread.value("group/older").toStringList(), QStringList({"a", "b, c"}));
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestSettingsWriteBehind)
#include "tst_settings_write_behind.moc"
