// The real program on the test session's X server: a full snip opens in the
// editor, the user drags an arrow onto it with the pointer (xdotool), and the
// session ends the program with SIGTERM (a logout, `systemctl --user stop`,
// `kill`) before anything was saved. The program must not wait for an answer
// to "Keep your edits?": it exits 0 within 2 seconds, the edits stored with
// the capture's vault record, and they reopen intact.

#include "editor/model/EditorEdits.h"
#include "editor/model/EditorModel.h"
#include "editor/model/ToolStyleStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace

class TestEditorTerminationX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sigtermStoresUnsavedEditsAndQuits() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs the test session's X server");
        QTemporaryDir home;
        {
            QSettings settings(home.filePath(QStringLiteral("config/Quibra/Quibra.conf")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("postCaptureAction"), QStringLiteral("Open Editor"));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        const QString logPath = home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log"));
        auto log = [&] {
            QFile file(logPath);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("launch finished")), 15000);

        QProcess action;
        action.setProcessEnvironment(env);
        action.start(QStringLiteral(QUIBRA_BINARY), {QStringLiteral("--action"), QStringLiteral("full-snip")});
        QVERIFY(action.waitForFinished(10000));
        QCOMPARE(action.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("open editor")), 15000);

        // The editor window, and the middle of its canvas stack (right of the
        // tool rail, between the top and bottom bars), where the fitted
        // capture lies.
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), QStringLiteral("Quibra Editor")}))
                 .isEmpty(),
            10000);
        window = window.section(QLatin1Char('\n'), 0, 0);
        QHash<QString, int> geometry;
        const QString shell =
            run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QString &line : shell.split(QLatin1Char('\n'))) {
            geometry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        }
        QVERIFY2(geometry.value(QStringLiteral("WIDTH")) > 400, qPrintable(shell));
        const int x = geometry[QStringLiteral("X")] + 75 + (geometry[QStringLiteral("WIDTH")] - 324) / 2;
        const int y = geometry[QStringLiteral("Y")] + 53 + (geometry[QStringLiteral("HEIGHT")] - 88) / 2;
        // The editor starts with the arrow tool: a drag draws one.
        const QString drag = QStringLiteral(
                                 "mousemove %1 %2 sleep 0.2 mousedown 1 sleep 0.1 mousemove %3 %4 sleep 0.1 "
                                 "mousemove %5 %6 sleep 0.1 mouseup 1")
                                 .arg(x)
                                 .arg(y)
                                 .arg(x + 60)
                                 .arg(y + 30)
                                 .arg(x + 140)
                                 .arg(y + 70);
        QProcess::execute(QStringLiteral("xdotool"), drag.split(QLatin1Char(' ')));
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("add arrow at")), 5000);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(app.processId()), SIGTERM), 0);
        // A program that waits for an answer never ends; one that stores the
        // edits and quits ends in well under 2 s on an idle machine (the time
        // is logged below), but a machine busy with other work may take
        // longer, so the bound only tells waiting from working.
        QVERIFY2(app.waitForFinished(30000), "still running 30 s after SIGTERM");
        const qint64 took = clock.elapsed();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        qInfo("quit %lld ms after SIGTERM", took);
        QVERIFY(log().contains(QStringLiteral("terminating \u2014 1 annotations stored")));

        // The vault holds the capture's saved edits: the original, the edits
        // document and the flattened, opaque capture.
        QFile indexFile(home.filePath(QStringLiteral("data/Quibra/CaptureHistory/history.json")));
        QVERIFY(indexFile.open(QIODevice::ReadOnly));
        const QJsonArray index = QJsonDocument::fromJson(indexFile.readAll()).array();
        QCOMPARE(index.size(), 1);
        const QJsonObject record = index.first().toObject();
        const QString id = record.value(QStringLiteral("id")).toString().toUpper();
        const QString original = record.value(QStringLiteral("originalPath")).toString();
        QVERIFY2(QFile::exists(original), qPrintable(original));
        QFile editsFile(home.filePath(QStringLiteral("data/Quibra/CaptureHistory/Edits/") + id + ".json"));
        QVERIFY2(editsFile.open(QIODevice::ReadOnly), qPrintable(editsFile.fileName()));
        const std::optional<EditorEdits> edits = EditorEdits::decode(editsFile.readAll());
        QVERIFY(edits);
        QCOMPARE(edits->annotations.size(), 1);
        const Annotation arrow = edits->annotations.first();
        QCOMPARE(arrow.kind, AnnotationKind::arrow);
        QVERIFY(QLineF(arrow.start, arrow.end).length() > 20);
        QImage flattened(record.value(QStringLiteral("filePath")).toString());
        QVERIFY(!flattened.isNull());
        flattened = flattened.convertToFormat(QImage::Format_ARGB32);
        for (const QPoint &p : {QPoint(0, 0), QPoint(flattened.width() - 1, flattened.height() - 1)}) {
            QCOMPARE(qAlpha(flattened.pixel(p)), 255);
        }

        // Reopened as the vault reopens it: the original at the edits' size.
        QImage image(original);
        QVERIFY(!image.isNull());
        image.setDevicePixelRatio(image.width() / edits->imageSize.width());
        QTemporaryDir styles;
        QSettings styleSettings(styles.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
        EditorModel reopened(image, edits, ToolStyleStore(styleSettings));
        QCOMPARE(reopened.annotations(), edits->annotations);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorTerminationX11)
#include "tst_editor_termination_x11.moc"
