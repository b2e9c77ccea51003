// A capture in a private vault opens in the editor from the card's Annotate,
// gets an annotation through the keyboard and the pointer, keeps its edits
// when the window closes, reopens from the vault with them and exports at
// the capture's density.

#include "EditorShellHarness.h"
#include "QuietStartup.h"
#include "ShellFakes.h"
#include "capture/vault/VaultTestSupport.h"
#include "editor/window/EditorWindowFakes.h"
#include "testing/LogCapture.h"

#include "app/AppDelegate.h"
#include "app/CaptureCommands.h"
#include "app/CaptureWindowContents.h"
#include "app/FloatingCards.h"
#include "app/RecorderEditorSession.h"
#include "recording/session/RecorderState.h"
#include "app/SignInHandoff.h"
#include "app/StartupServices.h"
#include "app/StatusItemHost.h"
#include "cloud/VideoUploadCommands.h"
#include "app/WindowCoordinator.h"
#include "capture/vault/CapturePng.h"
#include "core/AppEvents.h"
#include "core/HotKeyRegistrar.h"
#include "core/PendingSignIn.h"
#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorModel.h"
#include "editor/window/CloseButton.h"
#include "editor/window/EditorHost.h"
#include "editor/window/EditorOutputActions.h"
#include "editor/window/MainView.h"

#include <QTest>

class TestEditorEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void annotateSaveReopenExport() {
        LogCapture log;
        EditorShellHarness shell;
        auto &vaultFixture = shell.vaultFixture;
        auto &vault = shell.vault;
        auto &fx = shell.fx;
        auto &services = shell.services;
        auto &recorder = shell.recorder;
        auto &quickAccess = shell.quickAccess;
        auto &commands = shell.commands;
        auto &delegate = shell.delegate;
        services.secondsNow = [] { return qint64(1700000000); };

        // A 2x capture in the vault, on the card.
        const QImage image = VaultFixture::image(1600, 1200, 2.0, Qt::white);
        const auto record = vault.recordScreenshot(image, false);
        QVERIFY(record);
        vaultFixture.settle();
        quickAccess.set(image, false, record->id);
        QCoreApplication::processEvents();
        delegate.annotateFromCard(image, false);
        EditorHost *host = openEditorHost();
        QVERIFY(host);
        ShellWindow *window = WindowCoordinator::findWindow(QStringLiteral("editor"));
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // R picks the rectangle; a drag draws one.
        QTest::keyClick(window->windowHandle(), Qt::Key_R);
        QCOMPARE(host->model().tool(), EditorTool::rectangle);
        EditorCanvas *canvas = window->findChild<EditorCanvas *>();
        const double zoom = host->model().zoom();
        auto at = [zoom](double x, double y) { return QPoint(int(x * zoom), int(y * zoom)); };
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(100, 100));
        QTest::mouseMove(canvas, at(200, 150));
        QTest::mouseMove(canvas, at(300, 200));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(300, 200));
        QCOMPARE(host->model().annotations().size(), 1);

        // Closing asks; "Save Edits" keeps them with the capture.
        fx.dialogs.keepAnswers = {EditorDialogs::KeepEditsAnswer::saveEdits};
        QTest::mouseClick(window->findChild<CloseButton *>(), Qt::LeftButton);
        QTRY_VERIFY(!WindowCoordinator::findWindow(QStringLiteral("editor")));
        QVERIFY(!recorder.isEditorOpen());
        vaultFixture.settle();

        // Reopened from the vault: the annotation is back.
        const auto stored = vault.record(record->id);
        QVERIFY(stored);
        commands.annotateFromVault(*stored);
        QTRY_VERIFY((host = openEditorHost()) && host->model().annotations().size() == 1);
        QVERIFY(host);
        QCOMPARE(host->model().annotations().size(), 1);
        // Where it was drawn, to the pixel of the zoomed canvas.
        const QRectF box = host->model().annotations().first().boundingRect();
        QVERIFY2(qAbs(box.left() - 100) < 1.5 && qAbs(box.top() - 100) < 1.5 && qAbs(box.right() - 300) < 1.5 &&
                     qAbs(box.bottom() - 200) < 1.5,
                 qPrintable(logDescription(box)));

        // Saved at the capture's density: 1600 x 1200 pixels at 144 dpi.
        const QString path = fx.dir.filePath(QStringLiteral("export.png"));
        fx.dialogs.saveAnswers = {path};
        host->actions().saveSnip();
        QTRY_VERIFY(!WindowCoordinator::findWindow(QStringLiteral("editor")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray png = file.readAll();
        QVERIFY(qAbs(CapturePng::storedDpi(png).value_or(0) - 144.0) < 0.05);
        const QImage exported = QImage::fromData(png, "PNG");
        QCOMPARE(exported.size(), QSize(1600, 1200));
        // The rectangle's top edge, at 2 pixels per point, over the white capture.
        const QColor edge = exported.pixelColor(400, 200);
        QVERIFY2(edge.red() > 150 && edge.green() < 120, qPrintable(edge.name()));
        QCOMPARE(exported.pixelColor(400, 300), QColor(Qt::white));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorEndToEnd)
#include "tst_editor_end_to_end.moc"
