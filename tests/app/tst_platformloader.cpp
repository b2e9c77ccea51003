/*
 * Checks how a spec string picks a backend for each capability, and what the loader hands out for
 * a given spec and session environment. The parsing is covered by a table of rows put through
 * choice(); the other tests build a loader and question the objects it returns. The session
 * variables belong to the whole process, so tests that set them save the old values, gather their
 * results, and write the old values back before the first check, since a failed check returns from
 * the function at once.
 */
#include "app/PlatformLoader.h"
#include "platform/dbus/NotificationBackend.h"
#include "platform/desktop/DndBackend.h"
#include "platform/secrets/SecretBackend.h"
#include "platform/ActiveWindowSource.h"
#include "platform/ClickSource.h"
#include "platform/DesktopShortcuts.h"
#include "platform/HotKeyBackend.h"
#include "platform/portal/PortalScrollInput.h"

#include <QTest>

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name, which then runs once per row.
class TestPlatformLoader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choices_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("capability");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unset") << ""
                               << "hotkeys"
                               << "auto";
        QTest::newRow("all null") << "null"
                                  << "dnd"
                                  << "null";
        QTest::newRow("one named") << "hotkeys=null"
                                   << "hotkeys"
                                   << "null";
        QTest::newRow("others stay") << "hotkeys=null"
                                     << "secrets"
                                     << "auto";
        // The bare word first sets every capability to null, then the dnd entry replaces it for
        // dnd alone; the space after the comma is ignored and the case of the value is kept.
        QTest::newRow("later wins") << "null, dnd=GNOME"
                                    << "dnd"
                                    << "GNOME";
        // A key with nothing after the equals sign counts as no choice, so the result is the same
        // as for an unset spec.
        QTest::newRow("empty value") << "dnd="
                                     << "dnd"
                                     << "auto";
    }
    void choices() {
        QFETCH(QString, spec);
        QFETCH(QString, capability);
        QFETCH(QString, expected);
        QCOMPARE(PlatformLoader(spec).choice(capability), expected);
    }

    // Forced-off backends fail every call with the reason, never silently.
    void nullBackendsCarryTheReason() {
        const PlatformLoader loader(QStringLiteral("null"));
        const QString reason = PlatformLoader::unavailableReason();

        const HotKeyGrabResult grab = loader.hotKeys()->grab(1, 8, 0x1100);
        QCOMPARE(grab.code, HotKeyGrabResult::Code::noDisplay);
        QCOMPARE(grab.cause, reason);

        QByteArray data;
        auto secrets = loader.secrets();
        // A read answers that the entry does not exist; of the two secret calls, the write is the
        // one that must carry the reason.
        QVERIFY(secrets->read("s", "a", &data).notFound());
        const SecretStatus write = secrets->write("s", "a", "key");
        QCOMPARE(write.code, SecretStatus::Code::failed);
        QCOMPARE(write.message, reason);

        // Stays empty until the callback runs. No event loop turns before the check, so the
        // backend has to answer before probe() returns.
        std::optional<NotificationServerStatus> status;
        loader.notifications()->probe([&status](const NotificationServerStatus &s) { status = s; });
        QVERIFY(status && !status->available);
        QCOMPARE(status->error.domain, reason);

        const DndAvailability dnd = loader.dnd()->availability();
        QVERIFY(!dnd.available);
        QCOMPARE(dnd.reason, reason);

        QCOMPARE(loader.activeWindows()->unavailableReason(), reason);
    }

    // Under Wayland an X connection would see only other X clients.
    void waylandHasNoActiveWindowSource() {
        const QByteArray before = qgetenv("WAYLAND_DISPLAY");
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        const auto source = PlatformLoader(QString()).activeWindows();
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so isNull() tells whether to unset it or put the value back.
        if (before.isNull()) {
            qunsetenv("WAYLAND_DISPLAY");
        } else {
            qputenv("WAYLAND_DISPLAY", before);
        }
        QCOMPARE(source->unavailableReason(), QStringLiteral("Wayland session"));
    }

    // The screen (and with it automatic scrolling) goes through the desktop
    // portal in a Wayland session unless X11 is forced, and can be forced
    // either way; clicks are never watched
    // through Xwayland.
    void waylandScreenGoesThroughThePortal_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<bool>("portal");
        // The session type is wrapped because a bare literal would be stored as a QString, which
        // does not match the QByteArray column.
        QTest::newRow("wayland") << "" << QByteArray("wayland") << true;
        QTest::newRow("x11") << "" << QByteArray("x11") << false;
        QTest::newRow("wayland, x11 forced") << "screen=x11" << QByteArray("wayland") << false;
        QTest::newRow("x11, portal forced") << "screen=portal" << QByteArray("x11") << true;
    }
    void waylandScreenGoesThroughThePortal() {
        QFETCH(QString, spec);
        QFETCH(QByteArray, sessionType);
        QFETCH(bool, portal);
        const QByteArray before = qgetenv("XDG_SESSION_TYPE");
        qputenv("XDG_SESSION_TYPE", sessionType);
        const PlatformLoader loader(spec);
        const bool throughPortal = loader.screenThroughPortal();
        const bool portalInput = dynamic_cast<PortalScrollInput *>(loader.scrollInput().get()) != nullptr;
        // Watching is tried only in the two Wayland rows, where start() must refuse even with the
        // screen forced to x11. In the X11 rows the value is simply false, as watching may work
        // there.
        const bool clicksWatched = sessionType == "wayland" ? loader.clicks()->start([] {}) : false;
        qputenv("XDG_SESSION_TYPE", before);
        QCOMPARE(throughPortal, portal);
        // Scrolling follows the screen: XTEST reaches only X clients there.
        QCOMPARE(portalInput, portal);
        QVERIFY(!clicksWatched);
    }

    // Where the app's keys cannot reach every window (a Wayland session
    // without the portal's shortcuts), the editor gets the desktop's own
    // shortcuts: GNOME's settings to write, elsewhere commands to show.
    void desktopShortcutsOnlyWhereKeysFallShort_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<QString>("expected");  // "none", or the writable desktop ("" to show commands)
        QTest::newRow("X11 session") << "" << QByteArray("x11") << QByteArray("GNOME") << "none";
        // The desktop variable is a colon-separated list: "ubuntu:GNOME" must still be recognised
        // as GNOME.
        QTest::newRow("Wayland GNOME, X11 keys")
            << "hotkeys=x11" << QByteArray("wayland") << QByteArray("ubuntu:GNOME") << "GNOME";
        // An empty expectation still requires an object, one that has commands to show but no
        // desktop settings to write; "none" means no object at all.
        QTest::newRow("Wayland sway, X11 keys") << "hotkeys=x11" << QByteArray("wayland") << QByteArray("sway") << "";
        QTest::newRow("Wayland, portal keys")
            << "hotkeys=portal" << QByteArray("wayland") << QByteArray("GNOME") << "none";
    }
    void desktopShortcutsOnlyWhereKeysFallShort() {
        QFETCH(QString, spec);
        QFETCH(QByteArray, session);
        QFETCH(QByteArray, desktop);
        QFETCH(QString, expected);
        const QByteArray oldSession = qgetenv("XDG_SESSION_TYPE");
        const QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_SESSION_TYPE", session);
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        const PlatformLoader loader(spec);
        // Held in a variable because the shortcuts are decided from this very backend, which is
        // passed by reference; both are created while the row's environment is in force.
        const auto keys = loader.hotKeys();
        const auto shortcuts = loader.desktopShortcuts(*keys);
        // Naming std::pair in the first element settles the list's type, so the second can be a
        // plain braced pair.
        for (const auto &[name, value] :
             {std::pair{"XDG_SESSION_TYPE", oldSession}, {"XDG_CURRENT_DESKTOP", oldDesktop}})
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        if (expected == QLatin1String("none")) {
            QVERIFY(!shortcuts);
            return;
        }
        QVERIFY(shortcuts);
        QCOMPARE(shortcuts->writableDesktop(), expected);
        QVERIFY(shortcuts->command(QStringLiteral("full-snip")).endsWith(QLatin1String(" --action full-snip")));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestPlatformLoader)
#include "tst_platformloader.moc"
