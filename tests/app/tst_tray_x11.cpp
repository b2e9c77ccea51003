#include "ShellFakes.h"
#include "StatusNotifierWatcherFake.h"
#include "app/StatusIcons.h"
#include "app/TrayStatusItem.h"
#include "platform/dbus/DBusStatusNotifierIcon.h"
#include "platform/x11/DesktopTrayHostWatcher.h"
#include "recording/session/RecorderState.h"
#include "testing/XcbDesk.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <QWidget>

#include <qpa/qwindowsysteminterface.h>

namespace {

// Asks the item on the bus for a property, as a host does.
QVariant trayTestItemProperty(const QString &service, const QString &name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    QDBusPendingReply<QDBusVariant> reply = QDBusConnection::sessionBus().asyncCall(get, 5000);
    if (!QTest::qWaitFor([&] { return reply.isFinished(); }, 6000) || reply.isError()) return {};
    return reply.value().variant();
}

// The icon's pixmaps as the host decodes them: big-endian ARGB32.
QList<QImage> trayTestDecodePixmaps(const QVariant &value) {
    QList<QImage> images;
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        arg.beginStructure();
        arg >> width >> height >> bytes;
        arg.endStructure();
        if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4) return {};
        QImage image(width, height, QImage::Format_ARGB32);
        const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < width; ++x, in += 4) line[x] = qFromBigEndian<quint32>(in);
        }
        images << image;
    }
    arg.endArray();
    return images;
}

// The models a tray item reads, over a settings file of its own, and the
// item made from them with its menu built, as the app starts it. The tray
// hosts the item watches, if any, are the test's.
struct TrayItemFixture {
    explicit TrayItemFixture(TrayHostWatcher *hosts = nullptr, StatusNotifierIcon *own = nullptr)
        : item{{settings, recorder, uploads, permissions, hosts, own}} {
        item.onTrayAvailabilityChanged = [this](bool available) { changes << available; };
        item.createStatusItem();
        item.rebuildStatusMenu();
    }

    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    RecorderState recorder;
    FakeUploads uploads;
    FakePermissions permissions;
    TrayStatusItem item;
    // Every availability change the item reported, in order.
    QList<bool> changes;
};

}  // namespace

// The tray icon on a real X server with a real XEmbed tray (trayer), which
// starts only after the application: the icon must show once the tray
// appears, a left click on it opens the menu, and the tray quitting is
// noticed.
class TestTrayX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTrayStartedLaterShowsTheIconAndALeftClickOpensTheMenu();
    void aStatusNotifierHostStartedLaterGetsOurIconAndItsClickOpensTheMenu();
    void theMenuAskedForRightAfterAClickOnTheDesktopStaysOpen();
};

void TestTrayX11::aTrayStartedLaterShowsTheIconAndALeftClickOpensTheMenu() {
    DesktopTrayHostWatcher watcher;
    QVERIFY(!watcher.hostPresent());
    TrayItemFixture tray{&watcher};
    TrayStatusItem &item = tray.item;
    const QList<bool> &changes = tray.changes;
    QVERIFY(!item.isTrayAvailable());
    QVERIFY(!item.anchorRect());

    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    QVERIFY2(trayer.waitForStarted(5000), "trayer is not installed (scripts/install-deps.sh installs it)");
    // Gone before the next test, also when this one fails: killed if it
    // does not quit, and the toolkit knows the tray is gone (it learns it
    // from the X events, which a blocking wait does not read).
    const auto stopTrayer = qScopeGuard([&] {
        trayer.terminate();
        if (!trayer.waitForFinished(5000)) {
            trayer.kill();
            trayer.waitForFinished(5000);
        }
        if (!QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            qWarning("the tray is still there 10 s after trayer ended (state %d)", int(trayer.state()));
    });
    QTRY_VERIFY_WITH_TIMEOUT(item.isTrayAvailable(), 10000);
    QCOMPARE(changes, QList<bool>{true});
    QVERIFY(watcher.xembedTrayPresent());
    // Embedded: the tray gives the icon its place at the top right.
    QTRY_VERIFY_WITH_TIMEOUT(item.anchorRect() && item.anchorRect()->left() > 1000 && item.anchorRect()->top() < 40,
                             10000);
    QRect icon = *item.anchorRect();

    XcbDesk desk;
    QVERIFY(!item.menu()->isVisible());
    // What a failure says: whether the clicks reached the icon, whether the
    // menu opened and closed again, and where the icon's windows are in the
    // tray's.
    QList<QSystemTrayIcon::ActivationReason> activations;
    connect(item.tray(), &QSystemTrayIcon::activated, this, [&](auto reason) { activations << reason; });
    int menuShows = 0, menuHides = 0;
    connect(item.menu(), &QMenu::aboutToShow, this, [&] { ++menuShows; });
    connect(item.menu(), &QMenu::aboutToHide, this, [&] { ++menuHides; });
    const auto clickReport = [&] {
        QString report = QStringLiteral("clicked at %1,%2; activations %3; menu shown %4, hidden %5, reopened %6;")
                             .arg(icon.center().x())
                             .arg(icon.center().y())
                             .arg(activations.size())
                             .arg(menuShows)
                             .arg(menuHides)
                             .arg(item.menuGuard().reopenings());
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() != QLatin1String("QSystemTrayIconSys")) continue;
            const QRect at(top->mapToGlobal(QPoint(0, 0)), top->size());
            report += QStringLiteral(" icon window 0x%1 at %2,%3 %4x%5 %6;")
                          .arg(top->winId(), 0, 16)
                          .arg(at.x())
                          .arg(at.y())
                          .arg(at.width())
                          .arg(at.height())
                          .arg(desk.isViewable(xcb_window_t(top->winId())) ? "viewable" : "not viewable");
        }
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--pid", QString::number(trayer.processId())});
        search.waitForFinished(5000);
        for (const QByteArray &id : search.readAllStandardOutput().split('\n')) {
            if (id.trimmed().isEmpty()) continue;
            QProcess tree;
            tree.start(QStringLiteral("xwininfo"), {"-tree", "-id", QString::fromLatin1(id.trimmed())});
            tree.waitForFinished(5000);
            report += QStringLiteral("\ntrayer's window:\n") + QString::fromLocal8Bit(tree.readAllStandardOutput());
        }
        return report;
    };
    // The tray may still be mapping the embedded icon when its place is
    // known, or still laying out its icons (for long on a busy machine):
    // each click goes where the icon is now, and a click the tray never
    // passed on is given again.
    const QDeadlineTimer clicking(60000);
    while (!item.menu()->isVisible() && !clicking.hasExpired()) {
        icon = item.anchorRect().value_or(icon);
        desk.click(icon.center(), 1);
        if (QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 2500)) break;
    }
    QVERIFY2(item.menu()->isVisible(), qPrintable(clickReport()));
    QVERIFY(QTest::qWaitForWindowExposed(item.menu()));
    // Below the icon, and it stays open after the button comes up.
    QVERIFY(item.menu()->geometry().top() >= icon.bottom());
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, 1920 - 700, 0, 700, 600)
        .save(QStringLiteral(QUIBRA_SCREENS_DIR "/tray-left-click-menu-x11.png"));
    item.menu()->hide();

    trayer.terminate();
    QVERIFY(trayer.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!item.isTrayAvailable(), 10000);
    QCOMPARE(changes, (QList<bool>{true, false}));
}

void TestTrayX11::aStatusNotifierHostStartedLaterGetsOurIconAndItsClickOpensTheMenu() {
    DesktopTrayHostWatcher hosts;
    DBusStatusNotifierIcon own;
    QVERIFY(!hosts.hostPresent());
    TrayItemFixture tray{&hosts, &own};
    TrayStatusItem &item = tray.item;
    const QList<bool> &changes = tray.changes;
    QVERIFY(!item.isTrayAvailable());

    // The panel starts after the application, as after a log-in that
    // starts applications first, or a panel restarted.
    StatusNotifierWatcherFake watcher;
    QVERIFY(watcher.start());
    QTRY_VERIFY_WITH_TIMEOUT(item.isTrayAvailable(), 10000);
    QCOMPARE(changes, QList<bool>{true});
    QVERIFY(item.showsOwnStatusNotifier());
    QCOMPARE(watcher.items(), QStringList{own.serviceName()});

    // What the host shows: the tray's picture, pixel for pixel, in the
    // protocol's byte order, and the tooltip.
    const QList<QImage> pixmaps = trayTestDecodePixmaps(trayTestItemProperty(own.serviceName(), "IconPixmap"));
    QVERIFY(!pixmaps.isEmpty());
    const QIcon expected = StatusIcons::trayIcon(item.shownButton());
    for (const QImage &shown : pixmaps) {
        const QImage drawn = expected.pixmap(shown.size() / qApp->devicePixelRatio())
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32)
                                 .scaled(shown.size());
        QCOMPARE(shown, drawn);
    }
    QVERIFY(std::any_of(pixmaps.cbegin(), pixmaps.cend(), [](const QImage &image) {
        return image.pixelColor(image.width() / 2, image.height() / 2).alpha() > 0 ||
               image.pixelColor(image.width() / 3, image.height() / 3).alpha() > 0;
    }));
    QCOMPARE(trayTestItemProperty(own.serviceName(), "Status").toString(), QStringLiteral("Active"));

    // A click on the icon in the panel: the host names the point.
    QDBusMessage activate = QDBusMessage::createMethodCall(own.serviceName(), "/StatusNotifierItem",
                                                           "org.kde.StatusNotifierItem", "Activate");
    activate << 1500 << 30;
    QDBusConnection::sessionBus().asyncCall(activate);
    QTRY_VERIFY(item.menu()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(item.menu()));
    QVERIFY2(
        (item.menu()->geometry().topLeft() - QPoint(1500, 30)).manhattanLength() <= 4,
        qPrintable(
            QStringLiteral("menu at %1,%2").arg(item.menu()->geometry().left()).arg(item.menu()->geometry().top())));
    item.menu()->hide();

    // The panel quits: the icon is withdrawn and the application knows it.
    watcher.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!item.isTrayAvailable(), 10000);
    QCOMPARE(changes, (QList<bool>{true, false}));
    QVERIFY(!item.showsOwnStatusNotifier());
}

// A click on the desktop takes the focus from a window of ours, and the
// menu is asked for at once (a click on the tray icon). On X11 the toolkit
// learns that the application lost the focus only up to 400 ms later and
// then closes every popup: here that report lands just after the menu
// opened, as it does now and then on a busy desktop. The menu is still
// there for the user; closed by the user, it stays closed.
void TestTrayX11::theMenuAskedForRightAfterAClickOnTheDesktopStaysOpen() {
    TrayItemFixture tray;
    TrayStatusItem &item = tray.item;
    XcbDesk desk;

    // A window of ours with the focus, as the Capture Vault has it.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Capture Vault"));
    window.setGeometry(200, 200, 500, 400);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE_WITH_TIMEOUT(desk.activeWindow(), uint32_t(window.winId()), 5000);

    desk.click(QPoint(1800, 1000));
    QTRY_COMPARE_WITH_TIMEOUT(desk.activeWindow(), 0u, 5000);
    item.popUpMenu();
    QVERIFY(item.menu()->isVisible());
    // The toolkit's late report that the focus left our windows.
    QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
    QWindowSystemInterface::flushWindowSystemEvents();

    QTRY_VERIFY_WITH_TIMEOUT(item.menu()->isVisible() && desk.isViewable(item.menu()->winId()), 5000);
    QCOMPARE(item.menuGuard().reopenings(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(item.menu()));

    // Closed by the user with Esc: it stays closed.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY_WITH_TIMEOUT(!item.menu()->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!desk.isViewable(item.menu()->winId()), 5000);
    QTest::qWait(LateDeactivationGuard::kLateDeactivationMs);
    QVERIFY(!item.menu()->isVisible());
    QCOMPARE(item.menuGuard().reopenings(), 1);
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestTrayX11)
#include "tst_tray_x11.moc"
