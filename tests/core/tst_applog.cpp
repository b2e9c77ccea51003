#include "support/AppLog.h"
#include "testing/HeldSettingsFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

namespace {
int modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return st.st_mode & 0777;
}
QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
void writeFile(const QString &path, const QByteArray &data, int mode) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}
}  // namespace

class TestAppLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesPrivateFolderAndFile() {
        QTemporaryDir dir;
        const QString logs = dir.filePath("Quibra/Logs");
        AppLog log(logs, dir.filePath("q.conf"));
        QCOMPARE(modeOf(logs), 0700);
        log.log(LogArea::app, "registered for launch at startup");
        log.flush();
        QCOMPARE(modeOf(log.fileURL()), 0600);
        const QString text = readAll(log.fileURL());
        QVERIFY(
            QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[app\] registered for launch at startup\n$)")
                .match(text)
                .hasMatch());
    }

    void looseFolderAndFileAreTightened() {
        QTemporaryDir dir;
        const QString logs = dir.filePath("Logs");
        QDir().mkpath(logs);
        ::chmod(QFile::encodeName(logs).constData(), 0755);
        QSettings(dir.filePath("q.conf"), QSettings::IniFormat).setValue(AppLog::kPrivacyVersionKey, 1);
        writeFile(logs + "/quibra.log", "old\n", 0644);
        AppLog log(logs, dir.filePath("q.conf"));
        QCOMPARE(modeOf(logs), 0700);
        QCOMPARE(modeOf(log.fileURL()), 0600);
        QCOMPARE(readAll(log.fileURL()), QString("old\n"));  // privacy version 1: nothing purged
    }

    void legacyLogsArePurgedOnce() {
        QTemporaryDir dir;
        const QString logs = dir.filePath("Logs");
        QDir().mkpath(logs);
        writeFile(logs + "/quibra.log", "legacy\n", 0600);
        writeFile(logs + "/quibra.1.log", "legacy backup\n", 0600);
        { AppLog log(logs, dir.filePath("q.conf")); }
        QVERIFY(!QFile::exists(logs + "/quibra.log"));
        QVERIFY(!QFile::exists(logs + "/quibra.1.log"));
        QCOMPARE(QSettings(dir.filePath("q.conf"), QSettings::IniFormat).value(AppLog::kPrivacyVersionKey).toInt(), 1);
        writeFile(logs + "/quibra.log", "new\n", 0600);
        { AppLog log(logs, dir.filePath("q.conf")); }
        QCOMPARE(readAll(logs + "/quibra.log"), QString("new\n"));
    }

    // The first start's purge reads and writes the settings file on the
    // log's queue: with that file's lock held, the log is made and used at
    // once (the purge on the main thread would wait until the lock goes,
    // 20 s here), and still no line of an older version survives the purge.
    void firstStartPurgeNeverWaitsForTheSettingsFile() {
        QTemporaryDir dir;
        const QString logs = dir.filePath("Logs");
        QDir().mkpath(logs);
        writeFile(logs + "/quibra.log", "legacy\n", 0600);
        HeldSettingsFile held(dir.filePath("q.conf"));
        QVERIFY(held.isHeld());
        QElapsedTimer clock;
        clock.start();
        {
            AppLog log(logs, dir.filePath("q.conf"));
            log.log(LogArea::app, "started");
            QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
            held.release();
        }  // finishes the purge and the line
        QVERIFY(readAll(logs + "/quibra.log").endsWith("[app] started\n"));
        QVERIFY(!readAll(logs + "/quibra.log").contains("legacy"));
        QCOMPARE(HeldSettingsFile::onDisk(dir.filePath("q.conf"), AppLog::kPrivacyVersionKey).toInt(), 1);
    }

    // Every later start: the log's check for the purge never holds up the
    // main thread's reads of settings. QSettings keeps one state per file
    // and process, and a new QSettings of the file writes that state's
    // pending changes (the app's, written behind) as it opens, holding the
    // state's lock while it waits for the file; every read of a setting
    // waits for that lock.
    void laterStartsNeverHoldTheSettings() {
        QTemporaryDir dir;
        const QString logs = dir.filePath("Logs");
        QDir().mkpath(logs);
        const QString file = dir.filePath("q.conf");
        writeFile(file, QByteArray("[General]\n") + AppLog::kPrivacyVersionKey + "=1\n", 0600);
        QSettings store(file, QSettings::IniFormat);
        store.setValue("changed", 1);  // pending, as the app's store's changes are
        HeldSettingsFile held(file);
        QVERIFY(held.isHeld());
        AppLog log(logs, file);
        log.log(LogArea::app, "started");
        QElapsedTimer reading;
        reading.start();
        qint64 longest = 0;
        while (reading.elapsed() < 3000) {
            QElapsedTimer one;
            one.start();
            QCOMPARE(store.value("changed").toInt(), 1);
            longest = std::max(longest, one.elapsed());
            QThread::msleep(20);
        }
        QVERIFY2(longest < 10000, qPrintable(QStringLiteral("a read waited %1 ms").arg(longest)));
        held.release();
        log.flush();
        QVERIFY(readAll(logs + "/quibra.log").endsWith("[app] started\n"));
    }

    // The shared log is destroyed among the static objects at exit, after
    // Qt's globals. A short-lived process that makes it just before it ends
    // must not have its first-start purge run on QSettings after Qt is gone
    // (that crashed such processes at exit): the purge ends while Qt still
    // runs, finished or left for the next start.
    void firstStartPurgeNeverOutlivesQt() {
        for (int run = 0; run < 20; ++run) {
            QTemporaryDir dir;
            QProcess helper;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
            env.insert("XDG_DATA_HOME", dir.filePath("data"));
            helper.setProcessEnvironment(env);
            helper.start(QUIBRA_APPLOG_EXIT_HELPER, {});
            QVERIFY(helper.waitForFinished(60000));
            QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
                     qPrintable(QString("run %1: status %2, code %3 %4")
                                    .arg(run)
                                    .arg(helper.exitStatus())
                                    .arg(helper.exitCode())
                                    .arg(QString::fromUtf8(helper.readAllStandardError()))));
            QVERIFY(readAll(dir.filePath("data/Quibra/Logs/quibra.log")).endsWith("[app] ending\n"));
        }
    }

    void rotatesOnlyAboveFourMebibytes() {
        QTemporaryDir dir;
        const QString logs = dir.filePath("Logs");
        AppLog log(logs, dir.filePath("q.conf"));
        log.flush();  // the first start's purge is done before the file is filled
        writeFile(log.fileURL(), QByteArray(AppLog::kMaxBytes, 'x'), 0600);
        log.log(LogArea::history, "at the limit");
        log.flush();
        QVERIFY(!QFile::exists(log.backupPath()));
        log.log(LogArea::history, "over the limit");
        log.flush();
        QVERIFY(QFile::exists(log.backupPath()));
        QCOMPARE(modeOf(log.backupPath()), 0600);
        QVERIFY(readAll(log.backupPath()).contains("at the limit"));
        const QString current = readAll(log.fileURL());
        QVERIFY(current.endsWith("[history] over the limit\n"));
        QCOMPARE(current.count('\n'), 1);
    }

    void lineBreaksCannotForgeLines() {
        const QDateTime when(QDate(2025, 1, 31), QTime(14, 5, 9, 123));
        QCOMPARE(AppLog::formatLine(when, LogArea::app, "a\n2025-01-31 00:00:00.000 [app] forged\r\\"),
                 QString("2025-01-31 14:05:09.123 [app] a\\n2025-01-31 00:00:00.000 [app] forged\\r\\\\"));
        QCOMPARE(AppLog::formatLine(when, LogArea::export_, "x"), QString("2025-01-31 14:05:09.123 [export] x"));
    }

    void concurrentWritersEachGetOneWholeLine() {
        QTemporaryDir dir;
        AppLog log(dir.filePath("Logs"), dir.filePath("q.conf"));
        auto writer = [&log](int t) {
            for (int i = 0; i < 200; ++i) log.log(LogArea::capture, QString("thread %1 line %2").arg(t).arg(i));
        };
        std::unique_ptr<QThread> a(QThread::create(writer, 1)), b(QThread::create(writer, 2));
        a->start();
        b->start();
        a->wait();
        b->wait();
        log.flush();
        const QStringList lines = readAll(log.fileURL()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 400);
        QSet<QString> messages;
        for (const QString &line : lines) messages.insert(line.section(' ', 3));
        QCOMPARE(messages.size(), 400);  // every message exactly once
        QCOMPARE(lines.filter(QRegularExpression(R"(^\S+ \S+ \[capture\] thread [12] line \d+$)")).size(), 400);
    }

    void areaTexts() {
        QCOMPARE(logAreaFromText("recorder"), std::optional<LogArea>(LogArea::recorder));
        QCOMPARE(logAreaFromText("export"), std::optional<LogArea>(LogArea::export_));
        QVERIFY(!logAreaFromText("Recorder"));
        QVERIFY(!logAreaFromText("export_"));
        QVERIFY(!logAreaFromText(""));
    }

    void formatters() {
        QCOMPARE(logDescription(QSizeF(1439.5, 899.4)), QString::fromUtf8("1440×899"));
        QCOMPARE(logDescription(QRectF(-0.5, 10.2, 100, 50)), QString::fromUtf8("(-1,10 100×50)"));
        QCOMPARE(logDescription(QRectF(0, 0, -20, 5)), QString::fromUtf8("(0,0 20×5)"));
        QCOMPARE(logDescription(QSizeF(qQNaN(), 1e300)), QString::fromUtf8("nan×1e+300"));
        QCOMPARE(safeLogDescription(std::make_error_code(std::errc::no_such_file_or_directory)), QString("generic:2"));
        QCOMPARE(safeLogDescription("QFileDevice", 5), QString("QFileDevice:5"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
