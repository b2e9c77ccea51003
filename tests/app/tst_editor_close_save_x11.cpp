// The editor window on the test session's X server, closed with edits and
// "Save Edits" chosen: the image is drawn and the vault stores it on workers.
// While the vault's write is held, the window stays on screen and paints and
// the main thread answers. Once the write is released the window closes, and
// the capture reopens from the vault with its edits.

#include "EditorShellHarness.h"
#include "testing/LogCapture.h"
#include "testing/MainThreadPing.h"

#include "editor/model/EditorModel.h"

#include <QDir>
#include <QScreen>
#include <QSemaphore>
#include <QTest>
#include <QThread>

class TestEditorCloseSaveX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closeSaveKeepsTheWindowAnsweringUntilStored() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs the test session's X server");
        LogCapture log;
        EditorShellHarness shell;
        const QImage image = VaultFixture::image(1600, 1000, 1.0, Qt::white);
        const auto record = shell.vault.recordScreenshot(image, false);
        QVERIFY(record);
        shell.vaultFixture.settle();
        shell.commands.annotateFromVault(*shell.vault.record(record->id));
        ShellWindow *window = nullptr;
        QTRY_VERIFY((window = WindowCoordinator::findWindow(QStringLiteral("editor"))));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        EditorHost *host = openEditorHost();
        QVERIFY(host);
        ToolStyle style;
        style.color = RGBAColor::from(QColor(Qt::red));
        style.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.5, 8, 8, 10};
        for (int k = 0; k < 3; ++k) {
            host->model().annotationList().add(Annotation::make(AnnotationKind::rectangle, QPointF(100 + 300 * k, 150),
                                                                QPointF(350 + 300 * k, 400), style));
        }
        const QList<Annotation> annotations = host->model().annotations();

        QThread *mainThread = QThread::currentThread();
        QSemaphore entered, release;
        bool onMainThread = false;
        shell.vault.setEditsWriteHook([&] {
            if (QThread::currentThread() == mainThread) {
                onMainThread = true;  // never wait here: nothing could release it
                return;
            }
            entered.release();
            release.acquire();
        });
        shell.fx.dialogs.keepAnswers = {EditorDialogs::KeepEditsAnswer::saveEdits};

        MainThreadPing ping(20);
        QVERIFY(ping.settle());
        bool windowWhileHeld = false;
        int ticks = 0;
        QTimer driver;
        int phase = 0;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            ++ticks;
            if (phase == 0 && entered.available()) {
                phase = 1;
                ticks = 0;
            } else if (phase == 1 && ticks >= 5) {
                phase = 2;
                windowWhileHeld = WindowCoordinator::findWindow(QStringLiteral("editor")) && window->isVisible();
                const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
                QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
                shot.save(QStringLiteral(QUIBRA_SCREENS_DIR "/editor-close-save-held.png"));
                release.release();
            }
        });
        driver.start(20);
        // The window manager's close (a quit closes the window the same way).
        QMetaObject::invokeMethod(
            window, [window] { window->close(); }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(!WindowCoordinator::findWindow(QStringLiteral("editor")), 60000);
        driver.stop();
        QVERIFY(!onMainThread);
        QCOMPARE(phase, 2);
        QVERIFY2(windowWhileHeld, "the window closed before the edits were stored");
        QCOMPARE(shell.fx.dialogs.asked, QStringList{QStringLiteral("keep")});
        // Far above need on a loaded machine: what matters is that the main
        // thread ran while the write was held (it would not at all otherwise).
        qInfo("longest main-thread gap while saving: %lld ms", ping.longestGapMs());
        QVERIFY2(ping.longestGapMs() < 5000, qPrintable(QString::number(ping.longestGapMs())));

        shell.vaultFixture.settle();
        const auto stored = shell.vault.record(record->id);
        QVERIFY(stored);
        const auto editable = shell.vault.editable(*stored);
        QVERIFY(editable && editable->edits);
        QCOMPARE(editable->edits->annotations, annotations);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorCloseSaveX11)
#include "tst_editor_close_save_x11.moc"
