#include "platform/x11/XcbTestClient.h"
#include "testing/MediaProbe.h"
#include "testing/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

// The real program under the test session's X server and sound server:
// `quibra --action start-recording` opens the recorder, its Start Recording
// takes the screen, `--action stop-recording` stops the take, which lands in
// the vault; a take running when the program is told to quit is saved too.
class TestRecordingActionX11 : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();

    bool logged(const QByteArray &text) const {
        QFile log(m_home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        return log.open(QIODevice::ReadOnly) && log.readAll().count(text) > 0;
    }
    int loggedCount(const QByteArray &text) const {
        QFile log(m_home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(text)) : 0;
    }
    QJsonArray videos() const { return ProgramFolders::vaultRecords(m_home, QStringLiteral("video")); }
    int action(const QString &name) { return ProgramFolders::forwardAction(m_env, name); }
    // Opens the recorder panel and presses its default action until a take runs.
    bool startTake(XcbTestClient &keyboard, int takes) {
        if (action(QStringLiteral("start-recording")) != 0) return false;
        for (int attempt = 0; attempt < 40 && loggedCount("recording started —") < takes; ++attempt) {
            QTest::qWait(500);
            keyboard.tap(XK_Return);
            keyboard.sync();
        }
        return loggedCount("recording started —") >= takes;
    }

private Q_SLOTS:
    void startStopAndQuitFromTheCommandLine() {
        ProgramFolders::useOwnFolders(m_env, m_home);
        const QString videosDir = m_home.filePath(QStringLiteral("videos"));
        QDir().mkpath(videosDir);
        QDir().mkpath(m_home.filePath(QStringLiteral("config/Quibra")));
        QFile settings(m_home.filePath(QStringLiteral("config/Quibra/Quibra.conf")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral("[General]\nrecordingCountdown=0\nautoDND=false\npostRecordingAction=Save "
                                      "Locally\ndefaultFps=30\nrecordingPath=%1\n")
                           .arg(videosDir)
                           .toUtf8());
        settings.close();

        QProcess app;
        app.setProcessEnvironment(m_env);
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(logged("launch finished"), 15000);
        XcbTestClient keyboard;
        QVERIFY(keyboard.ok());

        QVERIFY(startTake(keyboard, 1));
        QTest::qWait(2500);
        QCOMPARE(action(QStringLiteral("stop-recording")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(videos().size() == 1, 20000);
        const QJsonObject record = videos().first().toObject();
        QVERIFY2(record.value("duration").toInt() >= 2, qPrintable(QJsonDocument(record).toJson()));
        QCOMPARE(record.value("resolution").toString(), QStringLiteral("1080p"));
        const QString file = record.value("filePath").toString();
        QVERIFY(file.startsWith(videosDir));
        const QJsonObject video = MediaProbe::stream(MediaProbe::probe(file), "video");
        QCOMPARE(video.value("width").toInt(), 1920);
        QCOMPARE(video.value("height").toInt(), 1080);

        // Quitting in the middle of a take saves it first.
        QVERIFY(startTake(keyboard, 2));
        QTest::qWait(1500);
        app.terminate();
        QVERIFY(app.waitForFinished(60000));
        // What the program said on its way out (a sanitizer's report ends it
        // with status 1) is shown in full: a failure message would cut it.
        if (app.exitCode() != 0) qWarning().noquote() << "error output:\n" << app.readAllStandardError();
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(videos().size(), 2);
        QVERIFY(logged("quit during a take — saving it first"));
        QVERIFY(QFile::exists(videos().first().toObject().value("filePath").toString()));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestRecordingActionX11)
#include "tst_recording_action_x11.moc"
