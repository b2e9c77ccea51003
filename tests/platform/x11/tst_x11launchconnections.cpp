#include "platform/x11/EwmhActiveWindowSource.h"
#include "platform/x11/X11ClickMonitor.h"
#include "platform/x11/X11DesktopNotices.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11ScrollInput.h"
#include "platform/x11/X11TopLevelWindows.h"
#include "platform/x11/X11WheelWatch.h"
#include "platform/x11/XcbHotKeyBackend.h"
#include "testing/SilentDisplay.h"

#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace {

// Makes the watcher `kind` on `display` as the launch does, and gives the
// first use of it, to be made once the display has gone: it checks that
// the watcher learns it can't watch.
std::function<void()> madeAtLaunch(const QString &kind, const QByteArray &display) {
    if (kind == QLatin1String("clicks")) {
        auto clicks = std::make_shared<X11ClickMonitor>(display);
        return [clicks] {
            QVERIFY(!clicks->isAvailable());
            QVERIFY(!clicks->start([] {}));
            QVERIFY(!clicks->unavailableReason().isEmpty());
        };
    }
    if (kind == QLatin1String("wheel")) {
        auto wheel = std::make_shared<X11WheelWatch>(display);
        return [wheel] {
            QVERIFY(!wheel->isAvailable());
            QVERIFY(!wheel->start([](WheelWatch::Turn) {}));
            QVERIFY(!wheel->unavailableReason().isEmpty());
        };
    }
    if (kind == QLatin1String("input")) {
        auto input = std::make_shared<X11ScrollInput>(display);
        return [input] {
            QVERIFY(!input->isAvailable());
            QVERIFY(!input->pointer());
            QVERIFY(!input->grabEscape());
        };
    }
    if (kind == QLatin1String("hotkeys")) {
        auto keys = std::make_shared<XcbHotKeyBackend>(display);
        auto ready = std::make_shared<bool>(false);
        keys->whenReady([ready] { *ready = true; });
        return [keys, ready] {
            // Told through the event loop, as the launch's registration is.
            QTRY_VERIFY_WITH_TIMEOUT(*ready, 30000);
            const HotKeyGrabResult result = keys->grab(1, 8, 0x1100);
            QCOMPARE(result.code, HotKeyGrabResult::Code::noDisplay);
            QVERIFY(!result.cause.isEmpty());
        };
    }
    if (kind == QLatin1String("active")) {
        auto active = std::make_shared<EwmhActiveWindowSource>(display);
        active->start();  // the launch starts following at once
        return [active] { QTRY_VERIFY_WITH_TIMEOUT(!active->unavailableReason().isEmpty(), 30000); };
    }
    if (kind == QLatin1String("notices")) {
        auto notices = std::make_shared<X11DesktopNotices>(display, [] { return 1.0; });
        return [notices] {
            QTRY_VERIFY_WITH_TIMEOUT(!notices->connectionError().isEmpty(), 30000);
            QVERIFY(notices->frames().isEmpty());
        };
    }
    // The grabber and the window list on its connection.
    X11ScreenGrabber::Options options;
    options.displayName = display;
    auto grabber = std::make_shared<X11ScreenGrabber>(options);
    auto windows = std::make_shared<X11TopLevelWindows>(grabber->displayOpening());
    return [grabber, windows] {
        QVERIFY(grabber->grab(GrabTarget::ofArea(QRect(0, 0, 64, 64))).isNull());
        QCOMPARE(grabber->lastError().code, GrabError::Code::noDisplay);
        QVERIFY(grabber->monitors().isEmpty());
        QVERIFY(windows->frontToBack().isEmpty());
    };
}

}  // namespace

// The watchers the app makes at launch open their X connections off the
// main thread: making one returns at once even where the display server
// does not answer, and the first use learns that it can't watch.
class TestX11LaunchConnections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aWatcherIsMadeWithoutWaitingForTheServer_data() {
        QTest::addColumn<QString>("watcher");
        QTest::newRow("click monitor") << QStringLiteral("clicks");
        QTest::newRow("wheel watch") << QStringLiteral("wheel");
        QTest::newRow("scroll input") << QStringLiteral("input");
        QTest::newRow("global hot keys") << QStringLiteral("hotkeys");
        QTest::newRow("active window") << QStringLiteral("active");
        QTest::newRow("desktop notices") << QStringLiteral("notices");
        QTest::newRow("screen grabber and window list") << QStringLiteral("screen");
    }

    void aWatcherIsMadeWithoutWaitingForTheServer() {
        QFETCH(QString, watcher);
        SilentDisplay display;
        QVERIFY(!display.name().isEmpty());
        QElapsedTimer made;
        made.start();
        const std::function<void()> firstUse = madeAtLaunch(watcher, display.name());
        // Made while the server still held every connection unanswered.
        QVERIFY2(!display.released(), qPrintable(QStringLiteral("made after %1ms").arg(made.elapsed())));
        display.release();
        firstUse();
    }

    // A snip or a shortcut asked for while the server has not answered yet
    // waits for it only so long, and says why it got nothing.
    void aFirstUseWaitsForASilentServerAWhileOnly_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("screen grab") << QStringLiteral("grab");
        QTest::newRow("hot key grab") << QStringLiteral("hotkey");
    }

    void aFirstUseWaitsForASilentServerAWhileOnly() {
        QFETCH(QString, user);
        SilentDisplay display;
        QVERIFY(!display.name().isEmpty());
        constexpr std::chrono::milliseconds wait{300};
        QString why;
        if (user == QLatin1String("grab")) {
            X11ScreenGrabber::Options options;
            options.displayName = display.name();
            options.openingWait = wait;
            X11ScreenGrabber grabber(options);
            QVERIFY(grabber.grab(GrabTarget::ofArea(QRect(0, 0, 64, 64))).isNull());
            QCOMPARE(grabber.lastError().code, GrabError::Code::noDisplay);
            why = grabber.lastError().cause;
            QVERIFY(!display.released());
            display.release();  // before the grabber waits for its opening thread
        } else {
            XcbHotKeyBackend keys(display.name(), nullptr, wait);
            const HotKeyGrabResult result = keys.grab(1, 8, 0x1100);
            QCOMPARE(result.code, HotKeyGrabResult::Code::noDisplay);
            why = result.cause;
            QVERIFY(!display.released());
            display.release();
        }
        QVERIFY2(why.contains(QStringLiteral("did not answer")), qPrintable(why));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestX11LaunchConnections)
#include "tst_x11launchconnections.moc"
