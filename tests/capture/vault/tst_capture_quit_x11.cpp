#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real program on the test session's X server: a full snip asked for by
// `quibra --action full-snip`, then SIGTERM at once, while the snip's PNG is
// still being encoded and written. The program finishes that write before it
// exits, and the index on disk lists the capture.
class TestCaptureQuitX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snipInFlightAtQuitKeepsFileAndRecord() {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        const auto log = [&] {
            QFile file(home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("launch finished"), 15000);

        // The running instance has the request queued once the forwarding
        // client returns; the signal arrives after it.
        QProcess action;
        action.setProcessEnvironment(env);
        action.start(QStringLiteral(QUIBRA_BINARY), {QStringLiteral("--action"), QStringLiteral("full-snip")});
        QVERIFY(action.waitForFinished(10000));
        QCOMPARE(action.exitCode(), 0);
        app.terminate();
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);

        QFile file(home.filePath(QStringLiteral("data/Quibra/CaptureHistory/history.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first().toObject();
        QCOMPARE(record.value(QStringLiteral("kind")).toString(), QStringLiteral("screenshot"));
        const QImage saved(record.value(QStringLiteral("filePath")).toString());
        QCOMPARE(saved.size(), QSize(1920, 1080));
    }
};

QTEST_MAIN(TestCaptureQuitX11)
#include "tst_capture_quit_x11.moc"
