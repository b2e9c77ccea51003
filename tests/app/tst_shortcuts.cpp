#include "testing/LogCapture.h"
#include "app/ShortcutRegistrar.h"
#include "core/FakeHotKeyBackend.h"
#include "core/FakeNotificationServer.h"
#include "core/GlobalHotKeyManager.h"
#include "core/NotificationManager.h"
#include "core/SettingsModel.h"
#include "platform/dbus/FreedesktopNotificationBackend.h"

#include <QTemporaryDir>
#include <QTest>

// The six shortcuts over a fake display server, with notices going to a
// notification server on the test session's private bus.
class TestShortcuts : public QObject {
    Q_OBJECT

    struct Fixture {
        QTemporaryDir dir;
        SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
        std::shared_ptr<FakeHotKeyBackend> backend = std::make_shared<FakeHotKeyBackend>();
        GlobalHotKeyManager hotKeys{backend};
        NotificationManager notifications{std::make_unique<FreedesktopNotificationBackend>()};
        QStringList ran;
        ShortcutRegistrar registrar{hotKeys, settings, notifications, [this](const QString &a) { ran << a; }};

        // Presses every combination the backend holds, in registration order.
        void pressAll() {
            std::vector<quint32> ids;
            for (const auto &[id, combination] : backend->grabs) ids.push_back(id);
            for (const quint32 id : ids) backend->press(id);
        }
    };

private Q_SLOTS:
    void sixShortcutsInOrderRunTheirActions() {
        FakeNotificationServer server;
        QVERIFY(server.start());
        Fixture f;
        f.registrar.registerGlobalHotkeys();
        QCOMPARE(f.backend->grabs.size(), size_t(6));
        QList<QPair<quint32, quint32>> combinations;
        for (const auto &[id, combination] : f.backend->grabs)
            combinations.append({combination.keyCode, combination.modifiers});
        // C, X, S, R, E, V with control and command.
        QCOMPARE(combinations,
                 (QList<QPair<quint32, quint32>>{{8, 4352}, {7, 4352}, {1, 4352}, {15, 4352}, {14, 4352}, {9, 4352}}));
        f.pressAll();
        QVERIFY(f.ran.isEmpty());  // later, on the main thread
        QTRY_COMPARE(f.ran, (QStringList{"full-snip", "area-snip", "scroll-snip", "start-recording", "stop-recording",
                                         "capture-vault"}));
        // Each name is one `quibra --action` takes.
        for (const ShortcutRegistrar::Shortcut &s : ShortcutRegistrar::shortcuts()) QVERIFY(f.ran.contains(s.action));

        // New bindings replace the old ones; all taken, so nothing to say.
        f.settings.setHotkeyFullSnipKeyCode(0);
        f.registrar.registerGlobalHotkeys();
        QCOMPARE(f.backend->ungrabbed.size(), size_t(6));
        QCOMPARE(f.backend->grabs.size(), size_t(6));
        QCOMPARE(f.backend->grabs.begin()->second.keyCode, 0u);
        QVERIFY(f.registrar.refusedNames().isEmpty());
        // A notice sent now arrives after any the registrations sent.
        f.notifications.send(QStringLiteral("marker"), QString(), false, false);
        QTRY_COMPARE(server.notices.size(), 1);
        QCOMPARE(server.notices.first().summary, QStringLiteral("marker"));
    }

    void refusedShortcutsShareOneNotice() {
        LogCapture log;
        FakeNotificationServer server;
        QVERIFY(server.start());
        Fixture f;
        const HotKeyGrabResult taken{HotKeyGrabResult::Code::refused, 10, QStringLiteral("status 10 (BadAccess)")};
        f.backend->refusals[{8, 4352}] = taken;
        f.backend->refusals[{1, 4352}] = taken;
        f.registrar.registerGlobalHotkeys();
        QCOMPARE(f.registrar.refusedNames(), (QStringList{"Full Screen Snip", "Scroll Snip"}));
        QTRY_COMPARE(server.notices.size(), 1);
        QCOMPARE(server.notices.first().summary, QStringLiteral("Some shortcuts are unavailable"));
        QCOMPARE(server.notices.first().body,
                 QStringLiteral("Another app is already using: Full Screen Snip, Scroll Snip. Pick a different "
                                "combination in Preferences."));
        // The other four work.
        QCOMPARE(f.backend->grabs.size(), size_t(4));
        f.pressAll();
        QTRY_COMPARE(f.ran, (QStringList{"area-snip", "start-recording", "stop-recording", "capture-vault"}));
    }

    // A desktop that binds shortcuts by name (the portal) gets each one's
    // action, and its later refusal reaches the user like a taken key.
    void laterRefusalByTheDesktopIsTold() {
        FakeNotificationServer server;
        QVERIFY(server.start());
        Fixture f;
        f.registrar.registerGlobalHotkeys();
        QStringList actions;
        for (const auto &[id, action] : f.backend->names) actions << action;
        QCOMPARE(actions, (QStringList{"full-snip", "area-snip", "scroll-snip", "start-recording", "stop-recording",
                                       "capture-vault"}));
        f.backend->refuseLater({"Full Screen Snip", "Scroll Snip"});
        QCOMPARE(f.registrar.refusedNames(), (QStringList{"Full Screen Snip", "Scroll Snip"}));
        QTRY_COMPARE(server.notices.size(), 1);
        QCOMPARE(server.notices.first().summary, QStringLiteral("Some shortcuts are unavailable"));
        QVERIFY(server.notices.first().body.startsWith(
            QStringLiteral("The desktop did not allow: Full Screen Snip, Scroll Snip.")));
    }

    // At launch the backend may still be opening its display connection:
    // registering waits for it in the event loop, reads the settings then,
    // and tells of taken keys as ever.
    void registrationWaitsForTheBackendToOpen() {
        FakeNotificationServer server;
        QVERIFY(server.start());
        auto f = std::make_unique<Fixture>();
        f->backend->opening = true;
        f->backend->refusals[{1, 4352}] = {HotKeyGrabResult::Code::refused, 10, QStringLiteral("BadAccess")};
        f->registrar.registerGlobalHotkeys();
        f->settings.setHotkeyFullSnipKeyCode(0);
        f->registrar.registerGlobalHotkeys();  // a change of the settings meanwhile
        QVERIFY(f->backend->grabs.empty());
        f->backend->finishOpening();
        QCOMPARE(f->backend->grabs.size(), size_t(5));
        QCOMPARE(f->backend->grabs.begin()->second.keyCode, 0u);
        QVERIFY(f->backend->ungrabbed.empty());  // registered once
        QCOMPARE(f->registrar.refusedNames(), QStringList{"Scroll Snip"});
        QTRY_COMPARE(server.notices.size(), 1);
        QCOMPARE(server.notices.first().body,
                 QStringLiteral("Another app is already using: Scroll Snip. Pick a different combination in "
                                "Preferences."));

        // A backend that finishes opening after the registrar is gone.
        f = std::make_unique<Fixture>();
        const auto backend = f->backend;
        backend->opening = true;
        f->registrar.registerGlobalHotkeys();
        f.reset();
        backend->finishOpening();
        QVERIFY(backend->grabs.empty());
    }

    void damagedStoredMaskIsRefused() {
        FakeNotificationServer server;
        QVERIFY(server.start());
        Fixture f;
        f.settings.setHotkeyCaptureVaultModifiers(-4352);
        f.registrar.registerGlobalHotkeys();
        QCOMPARE(f.registrar.refusedNames(), QStringList{"Capture Vault"});
        QCOMPARE(f.backend->grabs.size(), size_t(5));
        QTRY_COMPARE(server.notices.size(), 1);
        QVERIFY(server.notices.first().body.contains(QStringLiteral("using: Capture Vault.")));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
