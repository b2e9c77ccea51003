#include "testing/LogCapture.h"
#include "platform/x11/XcbTestClient.h"

#include "core/GlobalHotKeyManager.h"
#include "platform/x11/XcbHotKeyBackend.h"

#include <QTest>

#include <X11/keysym.h>

// The manager over the real X11 backend, on the test session's Xvfb.
class TestGlobalHotKeysX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shortcutsWorkAreRefusedWhenTakenAndAreReleased() {
        LogCapture log;
        auto backend = std::make_shared<XcbHotKeyBackend>();
        QVERIFY2(backend->isConnected(), qPrintable(backend->connectionError()));
        const quint16 ctrlSuper = backend->modifierMasks().control | backend->modifierMasks().super;
        GlobalHotKeyManager manager(backend);
        XcbTestClient other;
        QVERIFY(other.ok());

        // Another application holds Ctrl+Super+X.
        QCOMPARE(other.grab(XK_x, ctrlSuper), 0);

        int fullSnips = 0;
        QVERIFY(manager.registerHotKey(8, 4352, [&] { ++fullSnips; }));
        QVERIFY(!manager.registerHotKey(7, 4352, [] {}));
        QVERIFY(log.contains("global hotkey registration failed — status 10 (BadAccess"));

        other.chord({XK_Control_L, XK_Super_L}, XK_c);
        QTRY_COMPARE(fullSnips, 1);

        manager.unregisterAll();
        QVERIFY(log.contains("global hotkey unregistered"));
        QCOMPARE(other.grab(XK_c, ctrlSuper), 0);  // free again
        other.ungrab(XK_c, ctrlSuper);
        // A chord of another shortcut follows the freed one; X delivers key
        // events in order, so once it arrives the freed chord has been seen.
        int markers = 0;
        QVERIFY(manager.registerHotKey(9, 4352, [&] { ++markers; }));
        other.chord({XK_Control_L, XK_Super_L}, XK_c);
        other.chord({XK_Control_L, XK_Super_L}, XK_v);
        QTRY_COMPARE(markers, 1);
        QCOMPARE(fullSnips, 1);
        manager.unregisterAll();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestGlobalHotKeysX11)
#include "tst_globalhotkeys_x11.moc"
