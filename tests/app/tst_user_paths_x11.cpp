// Windows that open and close as a user opens and closes them, round after
// round, on the test session's X server, with the Capture Vault window open
// throughout: a capture from the card opens in the editor, which is resized,
// changes tools and closes with Esc; the vault is cleared from its window's
// Clear button (its real dialog answered); while the files still move to the
// Trash, a pasted image opens in a new editor, which pins it; the pin stays
// for a few seconds and is closed, and the editor closes with Esc. Run under
// the sanitizers (`make test-asan`), a use of a window or of its parts after
// teardown fails here.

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
#include "app/SignInHandoff.h"
#include "app/StartupServices.h"
#include "app/StatusItemHost.h"
#include "app/WindowCoordinator.h"
#include "capture/PinnedImageManager.h"
#include "capture/PinnedSnipWindow.h"
#include "cloud/VideoUploadCommands.h"
#include "core/AppEvents.h"
#include "core/HotKeyRegistrar.h"
#include "core/PendingSignIn.h"
#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorHost.h"
#include "editor/window/EditorOutputActions.h"
#include "editor/window/MainView.h"
#include "recording/session/RecorderState.h"
#include "vault-window/VaultFilterPill.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

ShellWindow *editorWindow() {
    return WindowCoordinator::findWindow(QStringLiteral("editor"));
}

// Lets the event loop run for `ms` (timers of the windows just closed or
// shown fire meanwhile), ending on a queued marker so that everything posted
// before it ran.
void runFor(int ms) {
    bool done = false;
    QTimer::singleShot(ms, [&done] {
        QMetaObject::invokeMethod(
            qApp, [&done] { done = true; }, Qt::QueuedConnection);
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, ms + 60000);
}

QAbstractButton *clearVaultButton(ShellWindow *vaultWindow) {
    for (auto *button : vaultWindow->findChildren<VaultToolbarButton *>()) {
        if (button->accessibleName() == QLatin1String("Clear entire vault")) return button;
    }
    return nullptr;
}

// Answers the confirmation the Clear button opens with its destructive
// button, as soon as the dialog is up (it runs its own event loop).
void confirmClearingWhenAsked() {
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
                poll->deleteLater();
                poll->stop();
                button->click();
                return;
            }
        }
    });
    poll->start(20);
}

}  // namespace

class TestUserPathsX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editorPinPasteClearAndEscape() {
        LogCapture log;
        EditorShellHarness shell;
        auto &vaultFixture = shell.vaultFixture;
        auto &vault = shell.vault;
        auto &services = shell.services;
        auto &pins = shell.pins;
        auto &quickAccess = shell.quickAccess;
        auto &commands = shell.commands;
        auto &delegate = shell.delegate;
        services.pin = [&pins](const QImage &image) { pins.show(image); };
        shell.windows.showCaptureHistoryWindow();
        ShellWindow *vaultWindow = WindowCoordinator::findWindow(QStringLiteral("history"));
        QVERIFY(vaultWindow);
        QVERIFY(QTest::qWaitForWindowExposed(vaultWindow));
        QTRY_VERIFY(clearVaultButton(vaultWindow));
        QAbstractButton *clear = clearVaultButton(vaultWindow);

        for (int round = 0; round < 3; ++round) {
            // A capture on the card opens in the editor.
            const QImage image = VaultFixture::image(1400 + 40 * round, 900, round == 1 ? 2.0 : 1.0, Qt::white);
            const auto record = vault.recordScreenshot(image, false);
            QVERIFY(record);
            vaultFixture.settle();
            quickAccess.set(image, false, record->id);
            delegate.annotateFromCard(image, false);
            QTRY_VERIFY(openEditorHost());
            ShellWindow *window = editorWindow();
            QVERIFY(QTest::qWaitForWindowExposed(window));

            // Resized, tools changed, an arrow drawn and undone, closed with Esc.
            window->resize(window->size() + QSize(120, 90));
            for (Qt::Key key : {Qt::Key_R, Qt::Key_A, Qt::Key_T, Qt::Key_P, Qt::Key_H, Qt::Key_A}) {
                QTest::keyClick(window->windowHandle(), key);
            }
            EditorCanvas *canvas = window->findChild<EditorCanvas *>();
            QVERIFY(canvas);
            QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(60, 60));
            QTest::mouseMove(canvas, QPoint(160, 120));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(200, 140));
            QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
            runFor(300);
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            QTRY_VERIFY(!editorWindow());
            vaultFixture.settle();

            // The vault is cleared from its window, and the editor opens
            // while its files may still be moving to the Trash.
            QTRY_VERIFY(clear->isEnabled());
            confirmClearingWhenAsked();
            clear->click();
            QTRY_VERIFY(vault.isClearing() || vault.records().empty());

            // A pasted image opens a new editor (as Paste Snip does), which
            // pins it; the pin stays a while and is closed, then the editor closes
            // with Esc.
            QVERIFY(
                commands.openEditor(VaultFixture::image(900, 600, 1.0, Qt::gray), false, std::nullopt, std::nullopt));
            QTRY_VERIFY(openEditorHost());
            window = editorWindow();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const qsizetype pinnedBefore = pins.windows().size();
            openEditorHost()->actions().pinSnip();
            QTRY_COMPARE(pins.windows().size(), pinnedBefore + 1);
            PinnedSnipWindow *pin = pins.windows().last();
            QVERIFY(QTest::qWaitForWindowExposed(pin));
            runFor(3500);
            pin->close();  // its Close button
            QTRY_COMPARE(pins.windows().size(), pinnedBefore);
            if (ShellWindow *still = editorWindow()) {
                QTest::keyClick(still->windowHandle(), Qt::Key_Escape);
                QTRY_VERIFY(!editorWindow());
            }
            QTRY_VERIFY(!vault.isClearing() && vault.records().empty());
            vaultFixture.settle();
            runFor(500);
        }
        QVERIFY(WindowCoordinator::findWindow(QStringLiteral("history")) == vaultWindow);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestUserPathsX11)
#include "tst_user_paths_x11.moc"
