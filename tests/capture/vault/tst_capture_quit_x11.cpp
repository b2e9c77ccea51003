#include "testing/RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The real program on the test session's X server: a full snip asked for by
// `quibra --action full-snip`, then SIGTERM at once, before the picture is
// taken or while its PNG is still being encoded and written. The program
// takes the snip and finishes that write before it exits, and the index on
// disk lists the capture.
class TestCaptureQuitX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snipInFlightAtQuitKeepsFileAndRecord() {
        RunningProgram app({}, true);
        QVERIFY(app.started());
        // The running instance has the request queued once the forwarding
        // client returns; the quit signal arrives after it.
        QVERIFY(app.action(QStringLiteral("full-snip")));
        // The signal is there before the program takes the request up (as
        // on a busy machine): stopped, signalled, then let go on.
        const auto pid = pid_t(app.process().processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        app.process().terminate();
        QTest::qWait(100);
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY(app.process().waitForFinished(60000));
        QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process().exitCode(), 0);

        QFile file(app.filePath(QStringLiteral("data/Quibra/CaptureHistory/history.json")));
        QVERIFY2(file.open(QIODevice::ReadOnly), app.log().constData());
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
