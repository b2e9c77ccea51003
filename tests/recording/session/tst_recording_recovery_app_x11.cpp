#include "core/FakeNotificationServer.h"
#include "platform/x11/XcbTestClient.h"
#include "testing/MediaProbe.h"
#include "testing/ProgramFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

#include <cmath>

// The real program under the test session's X server, sound server and
// session bus, with this test playing the desktop's notification service:
// a snip taken during a take says nothing until the take has ended; a take
// cut short by kill -9 comes back at the next launch as a complete record,
// with a notice, in the trim window the settings ask for.
class TestRecordingRecoveryApp : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_videos;
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
    FakeNotificationServer m_notices{QStringLiteral("recovery-app-notification-server")};

    QByteArray log() const {
        QFile file(m_home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QJsonArray records(const QString &kind) const {
        QFile index(m_home.filePath(QStringLiteral("data/Quibra/CaptureHistory/history.json")));
        if (!index.open(QIODevice::ReadOnly)) return {};
        const QJsonDocument doc = QJsonDocument::fromJson(index.readAll());
        const QJsonArray all = doc.isArray() ? doc.array() : doc.object().value("records").toArray();
        QJsonArray found;
        for (const QJsonValue &r : all) {
            if (r.toObject().value("kind").toString() == kind) found.append(r);
        }
        return found;
    }
    QStringList titles() const {
        QStringList out;
        for (const FakeNotificationServer::Notice &notice : m_notices.notices) out << notice.summary;
        return out;
    }
    void writeSettings(const QString &postRecordingAction, const QString &extra = QString()) {
        QDir().mkpath(m_home.filePath(QStringLiteral("config/Quibra")));
        QFile settings(m_home.filePath(QStringLiteral("config/Quibra/Quibra.conf")));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QStringLiteral("[General]\nrecordingCountdown=0\nautoDND=false\npostRecordingAction=%1\n"
                                      "postCaptureAction=Save to Folder\nautoCopyScreenshots=false\n"
                                      "defaultFps=30\nrecordingPath=%2\n%3")
                           .arg(postRecordingAction, m_videos, extra)
                           .toUtf8());
    }
    int action(const QString &name) { return ProgramFolders::forwardAction(m_env, name); }
    bool startTake(XcbTestClient &keyboard, int takes) {
        if (action(QStringLiteral("start-recording")) != 0) return false;
        for (int attempt = 0; attempt < 20 && log().count("recording started —") < takes; ++attempt) {
            QTest::qWait(500);
            keyboard.tap(XK_Return);
            keyboard.sync();
        }
        return log().count("recording started —") >= takes;
    }
    // Fragments of the running take on disk: what a kill leaves to recover.
    int fragmentsOnDisk() const {
        int fragments = 0;
        QDirIterator it(m_videos, {QStringLiteral(".*.recording")}, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) fragments += int(file.readAll().count("moof"));
        }
        return fragments;
    }
    bool windowShown(const QString &title) {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
        search.waitForFinished(10000);
        return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_videos = m_home.filePath(QStringLiteral("videos"));
        QDir().mkpath(m_videos);
        ProgramFolders::useOwnFolders(m_env, m_home);
        QVERIFY(m_notices.start());
    }

    void noticesWaitForTheTakeAndAKilledTakeComesBack() {
        writeSettings(QStringLiteral("Save Locally"));
        XcbTestClient keyboard;
        QVERIFY(keyboard.ok());
        QProcess app;
        auto stopApp = qScopeGuard([&app] {
            if (app.state() == QProcess::NotRunning) return;
            app.kill();
            app.waitForFinished(10000);
        });
        app.setProcessEnvironment(m_env);
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("launch finished"), 15000);

        // A snip in the middle of a take: its notice waits for the take's end.
        m_notices.notices.clear();
        QVERIFY(startTake(keyboard, 1));
        QCOMPARE(action(QStringLiteral("full-snip")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(records(QStringLiteral("screenshot")).size() == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("post-capture action: Save to Folder"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(fragmentsOnDisk() >= 2, 30000);
        QVERIFY2(
            !titles().contains(QStringLiteral("Recording Started")) && !titles().contains(QStringLiteral("Snip Saved")),
            qPrintable(titles().join(", ")));
        QCOMPARE(action(QStringLiteral("stop-recording")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(records(QStringLiteral("video")).size() == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(titles().contains(QStringLiteral("Snip Saved")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(titles().contains(QStringLiteral("Recording Saved")), 10000);
        // Held ones go out in the order they were sent, except the start of
        // a take that has ended: no longer true, it is dropped.
        QVERIFY2(!titles().contains(QStringLiteral("Recording Started")), qPrintable(titles().join(", ")));
        QVERIFY2(titles().indexOf(QStringLiteral("Snip Saved")) < titles().indexOf(QStringLiteral("Recording Saved")),
                 qPrintable(titles().join(", ")));

        // A second take, killed once a few seconds of it are on disk.
        const QString saved = records(QStringLiteral("video")).first().toObject().value("filePath").toString();
        QVERIFY(startTake(keyboard, 2));
        QTRY_VERIFY_WITH_TIMEOUT(fragmentsOnDisk() >= 8, 30000);
        app.kill();
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(records(QStringLiteral("video")).size(), 1);

        // The next launch finishes it, saves a complete record, says so and
        // opens it for review as "Trim & Review" asks.
        writeSettings(QStringLiteral("Trim & Review"));
        m_notices.notices.clear();
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(records(QStringLiteral("video")).size() == 2, 30000);
        QJsonObject record;
        for (const QJsonValue &video : records(QStringLiteral("video"))) {
            if (video.toObject().value("filePath").toString() != saved) record = video.toObject();
        }
        const QString file = record.value("filePath").toString();
        QVERIFY2(file.startsWith(m_videos), qPrintable(file));
        QVERIFY(QFileInfo(file).size() > 0);
        const QJsonObject probed = MediaProbe::probe(file);
        const double seconds = probed.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(seconds >= 1.0, qPrintable(QJsonDocument(probed).toJson()));
        // Whole seconds of the file's video (the container's length also
        // counts the sound, which may run a little longer).
        QVERIFY2(std::abs(record.value("duration").toInt() - seconds) <= 1.0,
                 qPrintable(
                     QStringLiteral("%1 s recorded, %2 s probed").arg(record.value("duration").toInt()).arg(seconds)));
        QCOMPARE(record.value("resolution").toString(), QStringLiteral("1080p"));
        QCOMPARE(record.value("fps").toInt(), 30);
        QTRY_VERIFY_WITH_TIMEOUT(titles().contains(QStringLiteral("Recording Recovered")), 10000);
        const FakeNotificationServer::Notice &notice =
            m_notices.notices.at(titles().indexOf(QStringLiteral("Recording Recovered")));
        QVERIFY2(notice.body.startsWith(QStringLiteral("1080p · ")), qPrintable(notice.body));
        QVERIFY2(notice.body.endsWith(QFileInfo(file).fileName()), qPrintable(notice.body));
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(QStringLiteral("Trim Recording")), 15000);
        QTest::qWait(500);  // the first paint, for the picture only
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           QStringLiteral(QUIBRA_SCREENS_DIR "/recovered-take-trim-x11.png")});
        QCOMPARE(fragmentsOnDisk(), 0);

        app.terminate();
        QVERIFY(app.waitForFinished(30000));
    }

    // A snip's card on the only screen leaves as soon as a countdown starts
    // (there is no place outside a full-screen take), not only once the
    // take itself starts: it would be on screen over the first frames.
    void cardsLeaveWhenTheCountdownStarts() {
        writeSettings(QStringLiteral("Save Locally"),
                      QStringLiteral("recordingCountdown=10\npostCaptureAction=Show Quick Actions\n"
                                     "quickAccessAutoDismissSeconds=0\n"));
        XcbTestClient keyboard;
        QVERIFY(keyboard.ok());
        // A fresh log for this launch: the lines below are counted from zero.
        QFile::remove(m_home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        QProcess app;
        auto stopApp = qScopeGuard([&app] {
            if (app.state() == QProcess::NotRunning) return;
            app.kill();
            app.waitForFinished(10000);
        });
        app.setProcessEnvironment(m_env);
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("launch finished"), 15000);
        const int cards = log().count("post-capture action: Show Quick Actions");
        QCOMPARE(action(QStringLiteral("full-snip")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(log().count("post-capture action: Show Quick Actions") > cards, 20000);

        const QByteArray waiting("quick-access card not shown — waits for the take to end");
        const int waited = log().count(waiting);
        const int takes = log().count("recording started —");
        QCOMPARE(action(QStringLiteral("start-recording")), 0);
        // The panel's Start, pressed until the countdown is on.
        for (int attempt = 0; attempt < 20 && log().count(waiting) == waited; ++attempt) {
            QTest::qWait(500);
            if (log().count(waiting) == waited) keyboard.tap(XK_Return);
            keyboard.sync();
        }
        QVERIFY2(log().count(waiting) > waited, "the card stayed on screen through the countdown");
        QCOMPARE(log().count("recording started —"), takes);
        // Esc ends the countdown; no take starts.
        keyboard.tap(XK_Escape);
        keyboard.sync();
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("countdown cancelled — Esc"), 10000);
        QCOMPARE(log().count("recording started —"), takes);

        app.terminate();
        QVERIFY(app.waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(TestRecordingRecoveryApp)
#include "tst_recording_recovery_app_x11.moc"
