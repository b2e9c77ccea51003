#include "ShellFakes.h"
#include "testing/X11TestSession.h"
#include "testing/StubWindowContents.h"
#include "app/WindowCoordinator.h"

#include "testing/XcbDesk.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

// Window identity on a real X server with a window manager: asking for an
// open window brings that same window to the front.
class TestWindowsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void askingAgainFrontsTheOpenWindow();
    void aMinimisedWindowComesBack_data();
    void aMinimisedWindowComesBack();
    void theVaultWindowShowsBeforeItsContentIsBuilt();
    void theVaultWindowWaitsForTheVaultsRecords();
};

namespace {

// A vault content of one colour with a search field, made while the window
// is already on its way to the screen.
class SlowVaultContents : public StubWindowContents {
public:
    static constexpr QRgb kPlaceholder = 0x202830;
    static constexpr QRgb kContent = 0x40a060;

    QWidget *captureVaultPlaceholder(int) override {
        placeholder = new QWidget;
        placeholder->setAutoFillBackground(true);
        placeholder->setPalette(QColor(kPlaceholder));
        return placeholder;
    }
    QWidget *captureVaultContent(const QElapsedTimer &requested) override {
        const QWidget *window = placeholder ? placeholder->window() : nullptr;
        shownBeforeBuilt = window && window->isVisible();
        askedFor = requested.isValid() ? requested.elapsed() : -1;
        content = new QWidget;
        content->setAutoFillBackground(true);
        content->setPalette(QColor(kContent));
        search = new QLineEdit(content);
        search->move(20, 20);
        return content;
    }
    void setShellMenu(QWidget *vaultContent, QMenu *menu) override { menus.append({vaultContent, menu}); }
    // With `holdReady`, as a vault whose index is still being read: the
    // content waits until the test calls ready().
    void whenCaptureVaultReady(QObject *context, std::function<void()> then) override {
        if (!holdReady) return then();
        ready = [context = QPointer<QObject>(context), then] {
            if (context) then();
        };
    }

    bool holdReady = false;
    std::function<void()> ready;
    QPointer<QWidget> placeholder;
    QWidget *content = nullptr;
    QLineEdit *search = nullptr;
    bool shownBeforeBuilt = false;
    qint64 askedFor = -1;
    QList<QPair<QWidget *, QMenu *>> menus;
};

}  // namespace

// The window maps with its placeholder, then its content takes the
// placeholder's place: on screen the window ends up showing the content
// with the focus in its first field, and a menu set for a desktop without
// a tray before the content existed still reaches it.
void TestWindowsX11::theVaultWindowShowsBeforeItsContentIsBuilt() {
    RecorderState recorder;
    FakePermissions permissions;
    SlowVaultContents contents;
    WindowCoordinator windows(recorder, permissions, contents);
    QMenu menu;
    windows.setShellMenu(&menu);
    windows.setShellMenuShown(true);

    windows.showCaptureHistoryWindow();
    ShellWindow *window = WindowCoordinator::findWindow("history");
    QVERIFY(window && window->isVisible());
    QVERIFY(!contents.content);
    QTRY_VERIFY(contents.content);
    QVERIFY(contents.shownBeforeBuilt);
    QVERIFY(contents.askedFor >= 0);
    QVERIFY(!contents.placeholder);
    QCOMPARE(window->layout()->itemAt(0)->widget(), contents.content);
    QVERIFY(contents.content->isVisible());
    QCOMPARE(contents.menus, (QList<QPair<QWidget *, QMenu *>>{{contents.content, &menu}}));

    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_COMPARE(QApplication::focusWidget(), contents.search);
    // What the X server shows in the window is the content, not the
    // placeholder nor what was beneath.
    const QPoint inside = window->mapToGlobal(QPoint(window->width() - 20, window->height() - 20));
    QScreen *screen = window->screen();
    const auto pixel = [&] {
        return screen->grabWindow(0, inside.x() - screen->geometry().x(), inside.y() - screen->geometry().y(), 1, 1)
            .toImage()
            .pixel(0, 0);
    };
    QTRY_COMPARE(pixel() & 0xffffff, SlowVaultContents::kContent);
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    screen->grabWindow(0).save(QStringLiteral(QUIBRA_SCREENS_DIR "/window-vault-filled-x11.png"));
    window->closeFromApp();
}

// Opened while the vault's records are still being read, the window shows
// with its placeholder and keeps answering; its content is built, with
// every record, once they are in.
void TestWindowsX11::theVaultWindowWaitsForTheVaultsRecords() {
    RecorderState recorder;
    FakePermissions permissions;
    SlowVaultContents contents;
    contents.holdReady = true;
    WindowCoordinator windows(recorder, permissions, contents);

    windows.showCaptureHistoryWindow();
    ShellWindow *window = WindowCoordinator::findWindow("history");
    QVERIFY(window && window->isVisible());
    QTRY_VERIFY(contents.ready);
    bool answered = false;
    QTimer::singleShot(0, window, [&answered] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(!contents.content);
    QVERIFY(contents.placeholder);

    contents.ready();
    QVERIFY(contents.content);
    QVERIFY(!contents.placeholder);
    QCOMPARE(window->layout()->itemAt(0)->widget(), contents.content);
    window->closeFromApp();
}

void TestWindowsX11::askingAgainFrontsTheOpenWindow() {
    RecorderState recorder;
    FakePermissions permissions;
    StubWindowContents contents;
    WindowCoordinator windows(recorder, permissions, contents);

    windows.showAboutWindow();
    ShellWindow *about = WindowCoordinator::findWindow("about");
    QVERIFY(QTest::qWaitForWindowActive(about));
    windows.showCaptureHistoryWindow();
    ShellWindow *vault = WindowCoordinator::findWindow("history");
    QVERIFY(QTest::qWaitForWindowActive(vault));

    windows.showAboutWindow();
    QCOMPARE(WindowCoordinator::findWindow("about"), about);
    QTRY_COMPARE(QApplication::activeWindow(), about);
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    about->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/window-about-x11.png"));
}

using Show = std::function<void(WindowCoordinator &)>;
Q_DECLARE_METATYPE(Show)

void TestWindowsX11::aMinimisedWindowComesBack_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<Show>("show");
    QTest::newRow("Capture Vault") << "history" << Show([](WindowCoordinator &w) { w.showCaptureHistoryWindow(); });
    QTest::newRow("About") << "about" << Show([](WindowCoordinator &w) { w.showAboutWindow(); });
    QTest::newRow("Preferences") << "settings" << Show([](WindowCoordinator &w) { w.showSettingsWindow({}); });
    QTest::newRow("onboarding") << "onboarding" << Show([](WindowCoordinator &w) { w.showOnboardingWindow(); });
    QTest::newRow("editor") << "editor" << Show([](WindowCoordinator &w) { w.showEditorWindow(QImage()); });
}

// The user minimised the window, then asks for it again (the tray menu, a
// second launch, `quibra --action capture-vault`): the window manager shows
// it again and it has the focus, with another program's window in front.
void TestWindowsX11::aMinimisedWindowComesBack() {
    QFETCH(QString, identifier);
    QFETCH(Show, show);
    RecorderState recorder;
    FakePermissions permissions;
    StubWindowContents contents;
    WindowCoordinator windows(recorder, permissions, contents);
    XcbDesk desk;
    QVERIFY(desk.connection && !xcb_connection_has_error(desk.connection));

    show(windows);
    ShellWindow *window = WindowCoordinator::findWindow(identifier);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    const xcb_window_t id = xcb_window_t(window->winId());
    QTRY_COMPARE(desk.activeWindow(), id);

    QVERIFY(desk.minimiseAndWait(id));
    QTRY_VERIFY(window->isMinimized());
    // Another program's window takes the focus meanwhile.
    desk.openTitledWindow(QRect(200, 200, 400, 300), "Another Program", 0x336699);
    QTRY_COMPARE(desk.activeWindow(), desk.window);

    show(windows);
    QCOMPARE(WindowCoordinator::findWindow(identifier), window);
    QTRY_VERIFY(!desk.isIconic(id));
    QTRY_COMPARE(desk.activeWindow(), id);
    QTRY_VERIFY(window->isActiveWindow());
    QVERIFY(!window->isMinimized());
    window->closeFromApp();
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWindowsX11)
#include "tst_windows_x11.moc"
