#include "ShellFakes.h"
#include "app/AsideFirstTakeEngine.h"
#include "app/CaptureCommands.h"
#include "app/QuickAccessService.h"
#include "app/ScreenshotService.h"
#include "app/ScrollSnipService.h"
#include "app/ShellWindow.h"
#include "app/TakeStepAside.h"
#include "app/WindowCoordinator.h"
#include "app/WindowStepAside.h"
#include "capture/AreaSelectionSession.h"
#include "capture/ScreenshotManager.h"
#include "core/AppEvents.h"
#include "core/SettingsModel.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11TopLevelWindows.h"
#include "recording/session/RecorderState.h"
#include "testing/ChromiumPage.h"
#include "testing/EventLoopMarker.h"
#include "testing/LogCapture.h"
#include "testing/MainThreadBeats.h"
#include "testing/StubWindowContents.h"
#include "testing/X11TestSession.h"
#include "testing/XcbDesk.h"
#include "testing/XcbLatePainter.h"
#include "vault-window/VaultToolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

namespace stepaside {

constexpr uint32_t kDesktop = 0x3366cc;
constexpr uint32_t kVault = 0xf4f1ea;
constexpr uint32_t kEditor = 0xcc3333;

// The capture commands' view of the real screenshot service.
class Screenshots : public ScreenshotService {
public:
    explicit Screenshots(ScreenshotManager &manager) : m_manager(manager) {}
    void captureFullDisplay(std::function<void(std::optional<QImage>, QByteArray)> completion) override {
        m_manager.captureFullDisplay(std::move(completion));
    }
    void capturePartial(std::function<void(std::optional<QImage>)> completion) override {
        m_manager.capturePartial(std::move(completion));
    }
    void imageFromClipboard(std::function<void(std::optional<QImage>)> completion) override {
        completion(std::nullopt);
    }
    std::optional<QRect> lastSelectedArea() const override { return m_manager.lastSelectedArea(); }

private:
    ScreenshotManager &m_manager;
};

class ShownCaptures : public QuickAccessService {
public:
    QList<QImage> images;
    QList<QList<QRect>> ownWindows;
    void show(const QImage &image, bool, const std::optional<QString> &, const QList<QRect> &windows,
              const QByteArray &, std::function<void()> recorded) override {
        if (recorded) recorded();
        images.append(image);
        ownWindows.append(windows);
    }
};

QWidget *solid(uint32_t rgb) {
    auto *widget = new QWidget;
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(rgb));
    widget->setPalette(palette);
    return widget;
}

// Pixels of `image` (at one pixel per point) inside `within` that differ
// from `rgb`, leaving out those in `except`.
int pixelsOtherThan(const QImage &image, uint32_t rgb, const QRect &within, const QRect &except = {}) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRect area = within.intersected(pixels.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!except.contains(x, y) && (line[x] & 0xffffff) != rgb) ++count;
        }
    }
    return count;
}

// A bare Capture Vault window, shown and painted.
bool showVault(ShellWindow &vault) {
    vault.setWindowTitle(QStringLiteral("Capture Vault"));
    vault.setGeometry(300, 200, 800, 560);
    vault.show();
    return QTest::qWaitForWindowExposed(&vault);
}

// The shell as a user without a tray sees it: the Capture Vault window with
// the application menu behind its bolt button, and an editor window (the
// user's content, which stays in captures). Real windows under the window
// manager; real grabs.
struct Shell {
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    RecorderState recorder;
    FakePermissions permissions;
    StubWindowContents contents;
    WindowCoordinator windows{recorder, permissions, contents};
    RecordingNotifier notifier;
    AppEvents events;
    CaptureCommands commands{{settings, recorder, permissions, windows, notifier, events}};
    X11ScreenGrabber grabber;
    X11TopLevelWindows tops{grabber.display()};
    ScreenshotManager screenshots{grabber, tops};
    Screenshots service{screenshots};
    ShownCaptures shown;
    ShellWindow vault{QStringLiteral("history")};
    ShellWindow editor{QStringLiteral("editor")};
    QMenu menu;
    QAbstractButton *bolt = nullptr;

    Shell() {
        commands.modules = {&service, &shown, nullptr, nullptr};
        commands.screenRecordingGrantedNow = [] { return true; };
        menu.addAction(QStringLiteral("New Snip"), &commands, &CaptureCommands::triggerFullSnip);
        menu.addAction(QStringLiteral("Select Area"), &commands, &CaptureCommands::triggerAreaSnip);
        for (const char *entry : {"Scroll Snip", "Paste Snip", "Record Screen", "Upload Video", "Capture Vault"})
            menu.addAction(QString::fromLatin1(entry));

        editor.setWindowTitle(QStringLiteral("Quibra Editor"));
        (new QVBoxLayout(&editor))->addWidget(solid(kEditor));
        editor.setGeometry(1300, 150, 400, 300);
        editor.show();

        vault.setWindowTitle(QStringLiteral("Capture Vault"));
        auto *layout = new QVBoxLayout(&vault);
        auto *toolbar = new VaultToolbar;
        toolbar->setShellMenu(&menu);
        layout->addWidget(toolbar);
        layout->addWidget(solid(kVault), 1);
        vault.setGeometry(300, 200, 800, 560);
        vault.show();
        for (QAbstractButton *button : toolbar->findChildren<QAbstractButton *>()) {
            if (button->toolTip() == QLatin1String("Quibra menu")) bolt = button;
        }
    }
};

// What the vault's frame covers of the window below, for a failure message.
QString describe(const QRect &uncovered) {
    return QStringLiteral("the vault's frame covers %1,%2 %3x%4 of the window below")
        .arg(uncovered.x())
        .arg(uncovered.y())
        .arg(uncovered.width())
        .arg(uncovered.height());
}

// A capture taken as a user takes it from the shell: "full" (a full snip),
// "area" (a drag over `area`) or "window" (a click inside it). The picture,
// and where its top-left corner lay on the screen; null when none came.
std::pair<QImage, QPoint> takeCapture(Shell &shell, XcbDesk &desk, const QString &how, const QRect &area) {
    if (how == QLatin1String("full")) {
        shell.commands.triggerFullSnip();
    } else {
        QSignalSpy selectionShown(&shell.screenshots, &ScreenshotManager::selectionShown);
        shell.commands.triggerAreaSnip();
        if (!selectionShown.wait(10000)) return {};
        if (how == QLatin1String("area")) {
            desk.drag(area.topLeft(), area.bottomRight() + QPoint(1, 1));
        } else {
            desk.click(area.center());
        }
    }
    if (!QTest::qWaitFor([&] { return !shell.shown.images.isEmpty(); }, 10000)) return {};
    const std::optional<QRect> chosen = shell.screenshots.lastSelectedArea();
    const QPoint origin = how == QLatin1String("full") || !chosen ? QPoint() : chosen->topLeft();
    return {shell.shown.images.front().convertToFormat(QImage::Format_RGB32), origin};
}

// Our windows aside as a capture asks for them: the lease once they are.
std::shared_ptr<WindowStepAside::Lease> stepAsideNow() {
    auto lease = std::make_shared<std::shared_ptr<WindowStepAside::Lease>>();
    WindowStepAside::stepAsideThen(
        [lease](std::shared_ptr<WindowStepAside::Lease> aside) { *lease = std::move(aside); });
    if (!QTest::qWaitFor([lease] { return *lease != nullptr; }, 10000)) return nullptr;
    return *lease;
}

// A Scroll Snip's start, as the capture commands hand it over; `started`
// runs as it does.
class ScrollStarts : public ScrollSnipService {
public:
    std::function<void()> started;
    void capture(Completion completion) override {
        if (started) started();
        m_completion = std::move(completion);
    }

private:
    Completion m_completion;
};

// The recording engine's start, as the recorder hands it over; `started`
// runs as it does.
class EngineStarts : public TakeEngine {
public:
    std::function<void()> started;
    void startCapture(const RecordingRequest &, RecordingEngine::StartCompletion,
                      RecordingEngine::RuntimeFailure) override {
        if (started) started();
    }
    void pause() override {}
    void resume() override {}
    void stopCapture(RecordingEngine::StopCompletion) override {}
    void setSourceLostHandler(RecordingEngine::SourceLost) override {}
    void primeSystemAudio() override {}
    void primeScreen(const CaptureTarget &, bool, RecordingEngine::PrimeFailure) override {}
};

// A take's step aside as the app wires it: the engine's start waits for it.
struct Takes {
    RecorderState recorder;
    RecordingScope scope = RecordingScope::screen;
    TakeStepAside aside{recorder, [this] { return scope; }};
    EngineStarts *starts = new EngineStarts;
    AsideFirstTakeEngine engine{std::unique_ptr<TakeEngine>(starts)};

    Takes() {
        engine.setGate([this](std::function<void()> start) { aside.whenAside(std::move(start)); });
    }
    // What the recorder does as a screen take starts.
    void start() {
        recorder.setStartingRecording(true);
        engine.startCapture(RecordingRequest{}, {}, {});
    }
};

}  // namespace stepaside

using stepaside::kDesktop;
using stepaside::kEditor;

// Captures started from the Capture Vault window's bolt menu, as a user
// without a tray starts them: neither the menu nor the vault window is in
// the picture, the editor is, and the vault comes back where it was, in
// front, with the focus.
class TestStepAsideX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }
    void boltMenuCapturesLeaveOurWindowsOut_data();
    void boltMenuCapturesLeaveOurWindowsOut();
    void screenAndAreaTakesKeepTheVaultOut_data();
    void screenAndAreaTakesKeepTheVaultOut();
    void aMinimisedVaultStaysMinimised();
    void backToBackCapturesKeepTheVaultOut_data();
    void backToBackCapturesKeepTheVaultOut();
    void capturesShowWhatTheWindowBelowRepaints_data();
    void capturesShowWhatTheWindowBelowRepaints();
    void aWindowBelowThatNeverRepaintsIsGrabbedAtTheBound();
    void scrollSnipsAndTakesWaitOffTheMainThread_data();
    void scrollSnipsAndTakesWaitOffTheMainThread();
    void theWaitForTheWindowManagerLeavesTheMainThreadFree_data();
    void theWaitForTheWindowManagerLeavesTheMainThreadFree();
    void aTakeThatEndsWhileOurWindowsLeave_data();
    void aTakeThatEndsWhileOurWindowsLeave();
    void ourWindowBelowIsDrawnAgain_data();
    void ourWindowBelowIsDrawnAgain();
    void capturesShowTheChromiumPageBelow_data() { capturesShowWhatTheWindowBelowRepaints_data(); }
    void capturesShowTheChromiumPageBelow();
    void aMenuClosedByItsCommandIsNotInTheCapture_data();
    void aMenuClosedByItsCommandIsNotInTheCapture();
    void cleanupTestCase() { m_chromium.reset(); }

private:
    std::unique_ptr<ChromiumPage> m_chromium;
};

void TestStepAsideX11::boltMenuCapturesLeaveOurWindowsOut_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("New Snip") << QStringLiteral("New Snip");
    QTest::newRow("Select Area") << QStringLiteral("Select Area");
}

void TestStepAsideX11::boltMenuCapturesLeaveOurWindowsOut() {
    QFETCH(QString, entry);
    XcbDesk desk;
    desk.fillDesktop(kDesktop);
    stepaside::Shell shell;
    QVERIFY(shell.bolt);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.editor));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.vault));
    const xcb_window_t vault = shell.vault.winId();
    shell.vault.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(desk.activeWindow(), vault, 5000);
    const QPoint place = desk.position(vault);
    const QRect editorFrame = desk.placedFrame(shell.editor.winId(), shell.editor.size());

    desk.click(shell.bolt->mapToGlobal(shell.bolt->rect().center()));
    QTRY_VERIFY(shell.menu.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&shell.menu));
    // Where our windows stood: the vault's frame and the open menu.
    const QRect ours = desk.placedFrame(vault, shell.vault.size()).united(shell.menu.geometry());
    QAction *action = nullptr;
    for (QAction *a : shell.menu.actions()) {
        if (a->text() == entry) action = a;
    }
    QSignalSpy selectionShown(&shell.screenshots, &ScreenshotManager::selectionShown);
    desk.click(shell.menu.mapToGlobal(shell.menu.actionGeometry(action).center()));

    QImage picture;
    if (entry == QLatin1String("New Snip")) {
        QTRY_COMPARE_WITH_TIMEOUT(shell.shown.images.size(), 1, 10000);
        picture = shell.shown.images.front();
    } else {
        QVERIFY(selectionShown.wait(10000));
        // What the selection shows, frozen and dimmed, is what the user
        // would select from.
        X11ScreenGrabber plain({{}, false, [](const MonitorInfo &) { return 1.0; }});
        picture = plain.grab(GrabTarget::ofArea(QRect(0, 0, 1920, 1080)));
    }
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    picture.save(QStringLiteral(QUIBRA_SCREENS_DIR "/step-aside-%1-x11.png").arg(entry.toLower().replace(' ', '-')));
    QCOMPARE(picture.size(), QSize(1920, 1080));
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const uint32_t desktop = pixels.pixel(ours.topLeft() - QPoint(20, 20)) & 0xffffff;
    const uint32_t editor = pixels.pixel(editorFrame.center()) & 0xffffff;
    QVERIFY(editor != desktop);
    // Only the desktop where the vault and its menu were.
    QCOMPARE(stepaside::pixelsOtherThan(picture, desktop, ours), 0);
    if (entry == QLatin1String("New Snip")) {
        // The whole picture: the desktop and the editor, which stays.
        QCOMPARE(desktop, kDesktop);
        QCOMPARE(editor, kEditor);
        QCOMPARE(stepaside::pixelsOtherThan(picture, desktop, picture.rect(), editorFrame), 0);
        // Of ours, the editor alone was in the picture at the grab: its
        // texts are the ones that do not name the capture.
        QCOMPARE(shell.shown.ownWindows.front(), QList<QRect>{editorFrame});
    }

    if (entry == QLatin1String("Select Area")) {
        QTRY_VERIFY(shell.screenshots.isSelecting());
        QVERIFY(!desk.isViewable(vault));
        shell.screenshots.currentSelection()->cancel();
        QTRY_VERIFY(!shell.screenshots.isSelecting());
    }
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(vault), 5000);
    QCOMPARE(desk.wmState(vault), std::optional<uint32_t>(1u));
    QTRY_COMPARE_WITH_TIMEOUT(desk.position(vault), place, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.activeWindow(), vault, 5000);
    QVERIFY(shell.vault.isVisible());
    QVERIFY(!shell.menu.isVisible());
}

void TestStepAsideX11::screenAndAreaTakesKeepTheVaultOut_data() {
    QTest::addColumn<int>("scope");
    QTest::addColumn<bool>("aside");
    QTest::newRow("screen") << int(RecordingScope::screen) << true;
    QTest::newRow("area") << int(RecordingScope::area) << true;
    // A window take records one window on its own: ours may be that one.
    QTest::newRow("window") << int(RecordingScope::window) << false;
}

// An X11 grab of the screen can't leave a window out: the vault is off the
// screen from the moment a take starts until it has ended.
void TestStepAsideX11::screenAndAreaTakesKeepTheVaultOut() {
    QFETCH(int, scope);
    QFETCH(bool, aside);
    XcbDesk desk;
    ShellWindow vault(QStringLiteral("history"));
    QVERIFY(stepaside::showVault(vault));
    const xcb_window_t window = vault.winId();
    QTRY_VERIFY(desk.isViewable(window));
    // Read once the window manager has framed and placed it.
    QVERIFY(!desk.placedFrame(window, vault.size()).isEmpty());
    const QPoint place = desk.position(window);
    stepaside::Takes takes;
    takes.scope = RecordingScope(scope);
    RecorderState &recorder = takes.recorder;
    std::optional<bool> shownAtStart;
    takes.starts->started = [&] { shownAtStart = desk.isViewable(window); };

    // The engine's first frame comes once the window is off the screen.
    takes.start();
    QTRY_VERIFY_WITH_TIMEOUT(shownAtStart.has_value(), 10000);
    QCOMPARE(*shownAtStart, !aside);
    QCOMPARE(desk.isViewable(window), !aside);
    // A start that succeeds ends "starting" just before "recording" begins:
    // the window does not come back in between.
    recorder.setStartingRecording(false);
    recorder.setRecording(true);
    QVERIFY(runQueuedCallsPostedSoFar());
    QCOMPARE(desk.isViewable(window), !aside);

    if (aside) {
        // Asked for during the take (the tray's Capture Vault): it comes back.
        WindowCoordinator::front(&vault);
        QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(window), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(desk.position(window), place, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(desk.activeWindow(), window, 5000);
    }
    recorder.setRecording(false);
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(window), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.position(window), place, 5000);
    QVERIFY(vault.isVisible());
}

// Minimised a moment before a capture, before this process has heard of it:
// the window is not on screen, so it is left alone and stays minimised.
void TestStepAsideX11::aMinimisedVaultStaysMinimised() {
    XcbDesk desk;
    ShellWindow vault(QStringLiteral("history"));
    QVERIFY(stepaside::showVault(vault));
    const xcb_window_t window = vault.winId();
    QTRY_COMPARE(desk.wmState(window), std::optional<uint32_t>(1u));
    desk.minimise(window);
    // Waited for without running this process's event loop.
    QElapsedTimer waited;
    waited.start();
    while (!desk.isIconic(window) && waited.elapsed() < 20000) QThread::msleep(5);
    QVERIFY(desk.isIconic(window));
    QVERIFY(!vault.isMinimized());

    const std::shared_ptr<WindowStepAside::Lease> lease = stepaside::stepAsideNow();
    QVERIFY(lease);
    lease->restore();
    QVERIFY(runQueuedCallsPostedSoFar());
    desk.sync();
    QVERIFY(desk.isIconic(window));
    QVERIFY(!desk.isViewable(window));
}

// A capture right after another: the window the first put back is not on
// screen yet when the second starts, and must not appear during it.
void TestStepAsideX11::backToBackCapturesKeepTheVaultOut_data() {
    QTest::addColumn<bool>("yields");
    QTest::newRow("the first put its windows back") << false;
    // The first still waits for its file: the second takes the windows over.
    QTest::newRow("the first yields to the next") << true;
}

void TestStepAsideX11::backToBackCapturesKeepTheVaultOut() {
    QFETCH(bool, yields);
    XcbDesk desk;
    ShellWindow vault(QStringLiteral("history"));
    QVERIFY(stepaside::showVault(vault));
    const xcb_window_t window = vault.winId();
    QTRY_VERIFY(desk.isViewable(window));
    // Read once the window manager has framed and placed it.
    QVERIFY(!desk.placedFrame(window, vault.size()).isEmpty());
    const QPoint place = desk.position(window);

    std::shared_ptr<WindowStepAside::Lease> first = stepaside::stepAsideNow();
    QVERIFY(first);
    if (yields) {
        first->yieldToNextCapture();
    } else {
        first->restore();
    }
    const std::shared_ptr<WindowStepAside::Lease> second = stepaside::stepAsideNow();
    QVERIFY(second);
    QCOMPARE(second->count(), 1);
    // The first's own end later changes nothing.
    first.reset();
    // The window manager handles requests in order: once it has managed a
    // window mapped after the restore, it has handled the restore's map.
    desk.openTitledWindow(QRect(0, 0, 50, 50), "marker", 0x000000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.wmState(desk.window), std::optional<uint32_t>(1u), 5000);
    QVERIFY(!desk.isViewable(window));

    second->restore();
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(window), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.position(window), place, 5000);
}

void TestStepAsideX11::capturesShowWhatTheWindowBelowRepaints_data() {
    QTest::addColumn<QString>("capture");
    QTest::newRow("full snip") << QStringLiteral("full");
    QTest::newRow("area drawn") << QStringLiteral("area");
    QTest::newRow("window clicked") << QStringLiteral("window");
}

// Without a compositor the server paints what the vault uncovers in the
// window's background grey, and the program below draws its content there
// only 150 ms after it is told: every capture shows that content, pixel for
// pixel, not the grey.
void TestStepAsideX11::capturesShowWhatTheWindowBelowRepaints() {
    QFETCH(QString, capture);
    XcbDesk desk;
    desk.fillDesktop(kDesktop);
    XcbLatePainter below(QRect(100, 100, 1100, 800), 150);
    QTRY_VERIFY_WITH_TIMEOUT(below.paints() > 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(below.window()), 5000);
    stepaside::Shell shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.vault));
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(shell.vault.winId()), 5000);
    const QPoint origin = desk.position(below.window());
    const QRect vaultFrame = desk.placedFrame(shell.vault.winId(), shell.vault.size());
    const QRect uncovered = vaultFrame.intersected(QRect(origin, QSize(1100, 800)));
    QVERIFY2(uncovered.width() > 300 && uncovered.height() > 300, qPrintable(stepaside::describe(uncovered)));
    LogCapture log;

    const auto [picture, pictureOrigin] = stepaside::takeCapture(shell, desk, capture, uncovered);
    QVERIFY(!picture.isNull());
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    picture.save(QStringLiteral(QUIBRA_SCREENS_DIR "/step-aside-repaint-%1-x11.png").arg(capture));
    QVERIFY(QRect(pictureOrigin, picture.size()).contains(uncovered));
    QCOMPARE(XcbLatePainter::mismatches(picture, pictureOrigin, uncovered, origin), 0);
    QVERIFY(log.contains(QStringLiteral("windows below repainted")));
    QVERIFY(!log.contains(QStringLiteral("did not repaint")));
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(shell.vault.winId()), 5000);
}

// A program below that never draws what it is told to: the grab waits no
// longer than the bound, takes the window as it is, and the log says so.
// The main thread answers all through that wait: the command returns as the
// wait begins, and a timer of the main thread fires while it runs.
void TestStepAsideX11::aWindowBelowThatNeverRepaintsIsGrabbedAtTheBound() {
    XcbDesk desk;
    desk.fillDesktop(kDesktop);
    XcbLatePainter below(QRect(100, 100, 1100, 800), -1);
    QTRY_VERIFY_WITH_TIMEOUT(below.paints() > 0, 5000);
    stepaside::Shell shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.vault));
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(shell.vault.winId()), 5000);
    const QRect vaultFrame = desk.placedFrame(shell.vault.winId(), shell.vault.size());
    QVERIFY(!vaultFrame.isEmpty());
    LogCapture log;

    const QString waitEnded = QStringLiteral("windows below repainted");
    int beatsInTheWait = 0;
    QTimer beat;
    beat.setInterval(20);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (!log.contains(waitEnded)) ++beatsInTheWait;
    });
    beat.start();
    shell.commands.triggerFullSnip();
    QVERIFY2(!log.contains(waitEnded), "the wait for the window below ran on the main thread");
    QTRY_COMPARE_WITH_TIMEOUT(shell.shown.images.size(), 1, 10000);
    QVERIFY(beatsInTheWait > 0);
    const QString text = log.text();
    QVERIFY2(text.contains(QStringLiteral("— 1 of 1 did not repaint in time, grabbed as they are")), qPrintable(text));
    const QRegularExpression waited(QStringLiteral("windows below repainted (\\d+)ms"));
    const QRegularExpressionMatch match = waited.match(text);
    QVERIFY(match.hasMatch());
    QVERIFY(match.captured(1).toInt() >= WindowStepAside::kRepaintTimeoutMs);
    // The server's grey, as the window was at the grab.
    const QImage pixels = shell.shown.images.front().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(pixels.pixel(vaultFrame.center()) & 0xffffff, XcbLatePainter::kBackground);
}

void TestStepAsideX11::scrollSnipsAndTakesWaitOffTheMainThread_data() {
    QTest::addColumn<QString>("capture");
    QTest::newRow("scroll snip") << QStringLiteral("scroll");
    QTest::newRow("screen take") << QStringLiteral("take");
}

// A Scroll Snip and a screen take wait as snips do for the windows below to
// draw what ours uncovered; a program below that never draws makes that
// wait last its whole bound. The command returns as the wait begins, the
// main thread answers all through it, and the capture starts only once it
// has ended, with our window off the screen.
void TestStepAsideX11::scrollSnipsAndTakesWaitOffTheMainThread() {
    QFETCH(QString, capture);
    XcbDesk desk;
    desk.fillDesktop(kDesktop);
    XcbLatePainter below(QRect(100, 100, 1100, 800), -1);
    QTRY_VERIFY_WITH_TIMEOUT(below.paints() > 0, 5000);
    stepaside::Shell shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.vault));
    const xcb_window_t vault = shell.vault.winId();
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(vault), 5000);
    stepaside::ScrollStarts scrolls;
    shell.commands.modules.scrollSnips = &scrolls;
    stepaside::Takes takes;
    LogCapture log;

    const QString waitEnded = QStringLiteral("windows below repainted");
    bool started = false;
    bool waitEndedAtStart = false;
    bool vaultShownAtStart = true;
    const auto onStart = [&] {
        started = true;
        waitEndedAtStart = log.contains(waitEnded);
        vaultShownAtStart = desk.isViewable(vault);
    };
    scrolls.started = onStart;
    takes.starts->started = onStart;
    int beatsInTheWait = 0;
    QTimer beat;
    beat.setInterval(20);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (!log.contains(waitEnded)) ++beatsInTheWait;
    });
    beat.start();
    if (capture == QLatin1String("scroll")) {
        shell.commands.triggerScrollSnip();
    } else {
        takes.start();
    }
    QVERIFY2(!log.contains(waitEnded), "the wait for the window below ran on the main thread");
    QVERIFY(!started);
    QTRY_VERIFY_WITH_TIMEOUT(started, 10000);
    QVERIFY(waitEndedAtStart);
    QVERIFY(!vaultShownAtStart);
    QVERIFY(beatsInTheWait > 0);
    const QString text = log.text();
    QVERIFY2(text.contains(QStringLiteral("— 1 of 1 did not repaint in time, grabbed as they are")), qPrintable(text));
}

void TestStepAsideX11::theWaitForTheWindowManagerLeavesTheMainThreadFree_data() {
    QTest::addColumn<bool>("putBack");
    // Where no repaint wait takes the frames away itself (under XWayland).
    QTest::newRow("it never takes the window away") << false;
    QTest::newRow("it never shows again a window put back") << true;
}

// A window manager that is slow to take our window off the screen, or to
// show again one a capture just put back, keeps a capture waiting up to the
// bound. Here the vault sits in a frame that no window manager handles, so
// that wait always lasts the bound. The main thread answers all through it,
// and the picture shows the frame as it is, without the window.
void TestStepAsideX11::theWaitForTheWindowManagerLeavesTheMainThreadFree() {
    QFETCH(bool, putBack);
    XcbDesk desk;
    desk.fillDesktop(kDesktop);
    stepaside::Shell shell;
    shell.editor.hide();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.vault));
    const xcb_window_t vault = shell.vault.winId();
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(vault), 5000);
    const auto parentOf = [&](xcb_window_t window) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(desk.connection, xcb_query_tree(desk.connection, window), nullptr);
        const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
        std::free(tree);
        return parent;
    };
    // Override-redirect, in the desktop's colour.
    const QRect frameArea(300, 200, 800, 560);
    const xcb_window_t frame = xcb_generate_id(desk.connection);
    const uint32_t values[] = {kDesktop, 1};
    xcb_create_window(desk.connection, XCB_COPY_FROM_PARENT, frame, desk.root, int16_t(frameArea.x()),
                      int16_t(frameArea.y()), uint16_t(frameArea.width()), uint16_t(frameArea.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, desk.screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(desk.connection, frame);
    xcb_reparent_window(desk.connection, vault, frame, 0, 0);
    desk.sync();
    // The window manager handles requests in order: once it has managed a
    // window mapped after the reparent, it has let the vault go.
    desk.openTitledWindow(QRect(0, 0, 50, 50), "marker", 0x000000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.wmState(desk.window), std::optional<uint32_t>(1u), 5000);
    xcb_destroy_window(desk.connection, std::exchange(desk.window, 0));
    // Letting it go, the window manager may have unmapped it and handed it
    // back to the root: in the frame again, and shown.
    xcb_reparent_window(desk.connection, vault, frame, 0, 0);
    desk.sync();
    QCOMPARE(parentOf(vault), frame);
    xcb_map_window(desk.connection, vault);
    desk.sync();
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(vault), 5000);
    const auto screen = [] {
        X11ScreenGrabber plain({{}, false, [](const MonitorInfo &) { return 1.0; }});
        return plain.grab(GrabTarget::ofArea(QRect(0, 0, 1920, 1080))).convertToFormat(QImage::Format_RGB32);
    };
    QTRY_COMPARE_WITH_TIMEOUT(screen().pixel(frameArea.center()) & 0xffffff, stepaside::kVault, 5000);
    const QByteArray sessionType = qgetenv("XDG_SESSION_TYPE");
    if (putBack) {
        // A capture took it away (with its frame, as the windows below are
        // waited for) and put it back: the frame is not shown again.
        const std::shared_ptr<WindowStepAside::Lease> earlier = stepaside::stepAsideNow();
        QVERIFY(earlier && earlier->count() == 1);
        earlier->restore();
    } else {
        qputenv("XDG_SESSION_TYPE", "wayland");
    }
    LogCapture log;

    MainThreadBeats beats;
    beats.start();
    shell.commands.triggerFullSnip();
    const bool shown = QTest::qWaitFor([&] { return shell.shown.images.size() == 1; }, 10000);
    qputenv("XDG_SESSION_TYPE", sessionType);
    QVERIFY(shown);
    const QString text = log.text();
    if (!putBack)
        QVERIFY2(text.contains(QStringLiteral("— 1 window, ")) && text.contains(QStringLiteral("wait ran out")),
                 qPrintable(text));
    // Waiting on this thread, the command would return only after the
    // bound, and no beat could come before.
    QVERIFY2(beats.before(WindowStepAside::kUnmapTimeoutMs) > 0, qPrintable(beats.firstBeatText()));
    const QImage picture = shell.shown.images.front();
    picture.save(QStringLiteral(QUIBRA_SCREENS_DIR "/step-aside-unmanaged-frame-%1-x11.png").arg(int(putBack)));
    QCOMPARE(stepaside::pixelsOtherThan(picture, kDesktop, frameArea), 0);

    // Handed back to the root before the frame goes, so the vault outlives it.
    xcb_reparent_window(desk.connection, vault, desk.root, int16_t(frameArea.x()), int16_t(frameArea.y()));
    xcb_destroy_window(desk.connection, frame);
    desk.sync();
}

void TestStepAsideX11::aTakeThatEndsWhileOurWindowsLeave_data() {
    QTest::addColumn<bool>("startsAgain");
    QTest::newRow("its start failed") << false;
    QTest::newRow("another starts meanwhile") << true;
}

// A take whose start fails while our windows leave (the desktop refused to
// share the screen): they come back once gone, and nothing of it starts. A
// take that starts again meanwhile keeps them away with that same step
// aside: one at a time.
void TestStepAsideX11::aTakeThatEndsWhileOurWindowsLeave() {
    QFETCH(bool, startsAgain);
    XcbDesk desk;
    desk.fillDesktop(kDesktop);
    XcbLatePainter below(QRect(100, 100, 1100, 800), -1);
    QTRY_VERIFY_WITH_TIMEOUT(below.paints() > 0, 5000);
    ShellWindow vault(QStringLiteral("history"));
    QVERIFY(stepaside::showVault(vault));
    const xcb_window_t window = vault.winId();
    QTRY_VERIFY(desk.isViewable(window));
    QVERIFY(!desk.placedFrame(window, vault.size()).isEmpty());
    const QPoint place = desk.position(window);
    stepaside::Takes takes;
    int starts = 0;
    takes.starts->started = [&] { ++starts; };
    LogCapture log;

    const QString waitEnded = QStringLiteral("windows below repainted");
    takes.recorder.setStartingRecording(true);
    QVERIFY2(!log.contains(waitEnded), "the wait for the window below ran on the main thread");
    // Failed before the engine was asked.
    takes.recorder.setStartingRecording(false);
    if (startsAgain) takes.start();
    QCOMPARE(starts, 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(waitEnded), 10000);
    QVERIFY(runQueuedCallsPostedSoFar());
    QCOMPARE(log.text().count(QStringLiteral("own windows stepped aside")), 1);
    QCOMPARE(starts, startsAgain ? 1 : 0);
    if (startsAgain) {
        desk.sync();
        QVERIFY(!desk.isViewable(window));
        takes.recorder.setStartingRecording(false);
    }
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(window), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.position(window), place, 5000);
}

void TestStepAsideX11::ourWindowBelowIsDrawnAgain_data() {
    QTest::addColumn<QString>("capture");
    QTest::newRow("full snip") << QStringLiteral("full");
    QTest::newRow("area drawn") << QStringLiteral("area");
}

// An editor window of ours below the vault stays in captures, but its own
// drawing of what the vault uncovers waits for the thread that waits for
// the screen: it is drawn again before the grab, so the picture shows the
// editor there, not what the vault left behind.
void TestStepAsideX11::ourWindowBelowIsDrawnAgain() {
    QFETCH(QString, capture);
    XcbDesk desk;
    desk.fillDesktop(kDesktop);
    stepaside::Shell shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.editor));
    shell.editor.move(100, 100);
    QTRY_COMPARE_WITH_TIMEOUT(desk.position(shell.editor.winId()), shell.editor.geometry().topLeft(), 5000);
    shell.vault.raise();
    shell.vault.activateWindow();
    const QRect uncovered =
        desk.placedFrame(shell.vault.winId(), shell.vault.size()).intersected(shell.editor.geometry());
    QVERIFY(uncovered.width() > 150 && uncovered.height() > 150);
    // The vault in front of the editor, drawn.
    const auto screen = [] {
        X11ScreenGrabber plain({{}, false, [](const MonitorInfo &) { return 1.0; }});
        return plain.grab(GrabTarget::ofArea(QRect(0, 0, 1920, 1080))).convertToFormat(QImage::Format_RGB32);
    };
    QTRY_COMPARE_WITH_TIMEOUT(screen().pixel(uncovered.center()) & 0xffffff, stepaside::kVault, 5000);
    const QImage editor = shell.editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    LogCapture log;

    const auto [picture, pictureOrigin] = stepaside::takeCapture(shell, desk, capture, uncovered);
    QVERIFY(!picture.isNull());
    picture.save(QStringLiteral(QUIBRA_SCREENS_DIR "/step-aside-own-below-%1-x11.png").arg(capture));
    QVERIFY(QRect(pictureOrigin, picture.size()).contains(uncovered));
    const QPoint editorOrigin = shell.editor.geometry().topLeft();
    int differ = 0;
    for (int y = uncovered.top(); y <= uncovered.bottom(); ++y) {
        for (int x = uncovered.left(); x <= uncovered.right(); ++x)
            differ += picture.pixel(QPoint(x, y) - pictureOrigin) != editor.pixel(QPoint(x, y) - editorOrigin);
    }
    QCOMPARE(differ, 0);
    QVERIFY2(!log.contains(QStringLiteral("did not repaint")), qPrintable(log.text()));
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(shell.vault.winId()), 5000);
}

// The same with a real Chromium page below: where the vault stood, every
// capture shows the page as it was drawn with no window of ours over it.
void TestStepAsideX11::capturesShowTheChromiumPageBelow() {
    QFETCH(QString, capture);
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        QFAIL("chromium is not installed (scripts/install-deps.sh installs it)");
    XcbDesk desk;
    desk.fillDesktop(kDesktop);
    // One browser for every row, as a user keeps one open.
    if (!m_chromium) m_chromium = std::make_unique<ChromiumPage>();
    const QImage page = m_chromium->settled(
        [] {
            X11ScreenGrabber plain({{}, false, [](const MonitorInfo &) { return 1.0; }});
            return plain.grab(GrabTarget::ofArea(QRect(0, 0, 1920, 1080)));
        },
        kDesktop);
    QVERIFY2(!page.isNull(), "Chromium did not draw its page");
    stepaside::Shell shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.vault));
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(shell.vault.winId()), 5000);
    // Where the window manager put the vault's frame, as the server has it.
    const QRect vaultFrame = desk.placedFrame(shell.vault.winId(), shell.vault.size());
    const QRect editorFrame = desk.placedFrame(shell.editor.winId(), shell.editor.size());
    const QRect uncovered = vaultFrame.intersected(ChromiumPage::kPage);
    QVERIFY2(uncovered.width() > 300 && uncovered.height() > 300, qPrintable(stepaside::describe(uncovered)));
    // Chromium draws its page again when it loses the focus to our windows:
    // the capture starts once what shows of it is the page again.
    const QImage reference = page.convertToFormat(QImage::Format_RGB32);
    const auto showsThePage = [&] {
        X11ScreenGrabber plain({{}, false, [](const MonitorInfo &) { return 1.0; }});
        const QImage now =
            plain.grab(GrabTarget::ofArea(QRect(0, 0, 1920, 1080))).convertToFormat(QImage::Format_RGB32);
        const QRect page = ChromiumPage::kPage;
        for (int y = page.top(); y <= page.bottom(); y += 3) {
            for (int x = page.left(); x <= page.right(); x += 3) {
                if (vaultFrame.contains(x, y) || editorFrame.contains(x, y)) continue;
                if (now.pixel(x, y) != reference.pixel(x, y)) return false;
            }
        }
        return true;
    };
    if (!QTest::qWaitFor(showsThePage, 30000)) {
        page.save(QStringLiteral(QUIBRA_SCREENS_DIR "/step-aside-chromium-reference-x11.png"));
        QFAIL("Chromium did not show its page again beside our windows");
    }
    const auto [picture, pictureOrigin] = stepaside::takeCapture(shell, desk, capture, uncovered);
    QVERIFY(!picture.isNull());
    picture.save(QStringLiteral(QUIBRA_SCREENS_DIR "/step-aside-chromium-%1-x11.png").arg(capture));
    QVERIFY(QRect(pictureOrigin, picture.size()).contains(uncovered));
    const QImage expected = page.convertToFormat(QImage::Format_RGB32);
    int differ = 0;
    for (int y = uncovered.top(); y <= uncovered.bottom(); ++y) {
        for (int x = uncovered.left(); x <= uncovered.right(); ++x)
            differ += picture.pixel(QPoint(x, y) - pictureOrigin) != expected.pixel(x, y);
    }
    QCOMPARE(differ, 0);
}

void TestStepAsideX11::aMenuClosedByItsCommandIsNotInTheCapture_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("New Snip") << QStringLiteral("New Snip");
    QTest::newRow("Select Area") << QStringLiteral("Select Area");
}

// The tray's menu, opened over windows that stay in captures (an editor of
// ours, above another program's window that draws late), closes before its
// command runs: the picture shows those windows where it stood, not the
// menu's pixels left on the screen. No window steps aside here, so nothing
// else would make the windows below draw again before the grab.
void TestStepAsideX11::aMenuClosedByItsCommandIsNotInTheCapture() {
    QFETCH(QString, entry);
    XcbDesk desk;
    desk.fillDesktop(kDesktop);
    XcbLatePainter below(QRect(600, 300, 900, 500), 150);
    QTRY_VERIFY_WITH_TIMEOUT(below.paints() > 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(below.window()), 5000);
    const QPoint belowOrigin = desk.position(below.window());
    const QRect belowInside(belowOrigin, QSize(900, 500));
    stepaside::Shell shell;
    shell.vault.hide();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.editor));
    // The editor over the other program's window, a little below its top.
    shell.editor.setGeometry(belowInside.left() + 300, belowInside.top() + 60, 400, 200);
    QTRY_COMPARE_WITH_TIMEOUT(desk.position(shell.editor.winId()), shell.editor.geometry().topLeft(), 5000);
    const QRect editorInside = shell.editor.geometry();
    // The editor as it draws itself, to compare with.
    const QImage editor = shell.editor.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Opened where the tray asks, its top over the editor, its bottom over
    // the other program's window.
    shell.menu.popup(QPoint(editorInside.left() + 150, editorInside.bottom() - 60));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.menu));
    const QRect menu = shell.menu.geometry();
    const QRect overEditor = menu.intersected(editorInside);
    // Below the editor's frame.
    const QRect overBelow =
        QRect(QPoint(menu.left(), editorInside.bottom() + 12), menu.bottomRight()).intersected(belowInside);
    QVERIFY2(overEditor.height() > 40 && overBelow.height() > 40,
             qPrintable(QStringLiteral("menu %1,%2 %3x%4 below at %5,%6")
                            .arg(menu.x())
                            .arg(menu.y())
                            .arg(menu.width())
                            .arg(menu.height())
                            .arg(belowOrigin.x())
                            .arg(belowOrigin.y())));
    QAction *action = nullptr;
    for (QAction *a : shell.menu.actions()) {
        if (a->text() == entry) action = a;
    }
    QVERIFY(action);
    // The menu drawn on the screen before it is used.
    const auto screen = [] {
        X11ScreenGrabber plain({{}, false, [](const MonitorInfo &) { return 1.0; }});
        return plain.grab(GrabTarget::ofArea(QRect(0, 0, 1920, 1080))).convertToFormat(QImage::Format_RGB32);
    };
    QTRY_VERIFY_WITH_TIMEOUT((screen().pixel(overEditor.center()) & 0xffffff) != kEditor, 5000);
    LogCapture log;

    QSignalSpy selectionShown(&shell.screenshots, &ScreenshotManager::selectionShown);
    desk.click(shell.menu.mapToGlobal(shell.menu.actionGeometry(action).center()));
    QPoint pictureOrigin;
    if (entry == QLatin1String("Select Area")) {
        QVERIFY(selectionShown.wait(10000));
        desk.drag(menu.topLeft(), menu.bottomRight() + QPoint(1, 1));
        pictureOrigin = menu.topLeft();
    }
    QTRY_COMPARE_WITH_TIMEOUT(shell.shown.images.size(), 1, 10000);
    const QImage picture = shell.shown.images.front().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    picture.save(
        QStringLiteral(QUIBRA_SCREENS_DIR "/step-aside-closed-menu-%1-x11.png").arg(entry.toLower().replace(' ', '-')));
    QVERIFY(QRect(pictureOrigin, picture.size()).contains(overEditor));
    QVERIFY(QRect(pictureOrigin, picture.size()).contains(overBelow));
    int differ = 0;
    for (int y = overEditor.top(); y <= overEditor.bottom(); ++y) {
        for (int x = overEditor.left(); x <= overEditor.right(); ++x) {
            const QPoint at(x, y);
            differ += picture.pixel(at - pictureOrigin) != editor.pixel(at - editorInside.topLeft());
        }
    }
    QCOMPARE(differ, 0);
    QCOMPARE(XcbLatePainter::mismatches(picture, pictureOrigin, overBelow, belowOrigin), 0);
    QVERIFY2(!log.contains(QStringLiteral("did not repaint")), qPrintable(log.text()));
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestStepAsideX11)
#include "tst_step_aside_x11.moc"
