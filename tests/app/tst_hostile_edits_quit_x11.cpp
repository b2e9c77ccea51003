// A capture whose saved edits hold 10,000 arrows (inside the edit-file
// limits) opens in the editor from the vault, and the session ends the
// program with SIGTERM while the editor is still drawing them: the real
// signal handling turns it into the app's termination (the editor stores
// its edits, the event loop ends) at once, and the windows close without
// waiting for the drawing. While the main thread stroked every arrow on each
// paint, the signal waited for the paint, 14 to 46 s here.

#include "EditorShellHarness.h"
#include "testing/LogCapture.h"
#include "testing/MainThreadPing.h"

#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorEdits.h"
#include "platform/desktop/TerminationSignalWatcher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

EditorEdits arrows(const QSize &image, int count) {
    QRandomGenerator random(11);
    auto anywhere = [&] { return QPointF(random.bounded(image.width()), random.bounded(image.height())); };
    EditorEdits edits;
    edits.imageSize = image;
    for (int i = 0; i < count; ++i) {
        Annotation arrow;
        arrow.kind = AnnotationKind::arrow;
        arrow.start = anywhere();
        arrow.end = anywhere();
        edits.annotations << arrow;
    }
    return edits;
}

}  // namespace

class TestHostileEditsQuitX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sigtermQuitsAtOnceWhileTheEditorDraws() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs the test session's X server");
        LogCapture log;
        QElapsedTimer clock;
        {
            EditorShellHarness shell;
            const QSize size(1600, 1000);
            const QImage image = VaultFixture::image(size.width(), size.height(), 1.0, Qt::white);
            const auto record = shell.vault.recordScreenshot(image, false);
            QVERIFY(record);
            shell.vaultFixture.settle();
            const EditorEdits edits = arrows(size, 10000);
            QVERIFY(edits.encode().value_or(QByteArray()).size() <= EditorEdits::Limits::kMaxBytes);
            QVERIFY(shell.vault.saveEdits(edits, image, record->id));
            shell.vaultFixture.settle();

            // The app's handling: the editor ends for termination, then
            // every event loop.
            TerminationSignalWatcher watcher;
            QVERIFY(watcher.isWatching());
            QEventLoop app;
            QObject::connect(&watcher, &TerminationSignalWatcher::terminationRequested, &app, [&](int) {
                shell.session.endForTermination();
                app.quit();
            });

            MainThreadPing ping;
            shell.commands.annotateFromVault(*shell.vault.record(record->id));
            ShellWindow *window = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((window = WindowCoordinator::findWindow(QStringLiteral("editor"))), 60000);
            QVERIFY(QTest::qWaitForWindowExposed(window, 60000));
            auto *canvas = window->findChild<EditorCanvas *>();
            QVERIFY(canvas);
            QCOMPARE(openEditorHost()->model().annotations().size(), 10000);
            QVERIFY(ping.settle());
            qInfo("opened; the main thread was late by %lld ms at most", ping.longestLatenessMs());

            clock.start();
            QCOMPARE(::kill(::getpid(), SIGTERM), 0);
            QTimer::singleShot(120000, &app, [&] { app.exit(1); });
            QCOMPARE(app.exec(), 0);
            qInfo("the event loop ended %lld ms after SIGTERM", clock.elapsed());
            QVERIFY(log.contains(QStringLiteral("terminating \u2014 10000 annotations stored")));
        }  // the windows close, and whatever draws in the background stops
        const qint64 took = clock.elapsed();
        qInfo("everything closed %lld ms after SIGTERM", took);
        // Storing the edits (the flattened capture and 10,000 annotations
        // written again) is most of it: 6 to 8 s here with the machine
        // loaded four times over. The bound only tells a program that waits
        // for its drawing from one that quits.
        QVERIFY2(took < 60000, qPrintable(QString::number(took)));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestHostileEditsQuitX11)
#include "tst_hostile_edits_quit_x11.moc"
