#include "XcbTestClient.h"

#include "platform/x11/XcbHotKeyBackend.h"

#include <QElapsedTimer>
#include <QTest>

#include <X11/keysym.h>

// Stored shortcut values used below: key code 8 is C, 7 is X; 4352 is
// control + command (Ctrl+Super).
constexpr quint32 kKeyC = 8;
constexpr quint32 kKeyX = 7;
constexpr quint32 kCtrlSuper = 0x1000 | 0x100;

class TestXcbHotKeyBackend : public QObject {
    Q_OBJECT

private:
    XcbHotKeyBackend *backend = nullptr;
    XcbTestClient *client = nullptr;
    QList<quint32> presses;

    quint16 ctrlSuper() const { return backend->modifierMasks().control | backend->modifierMasks().super; }

private Q_SLOTS:
    void init() {
        backend = new XcbHotKeyBackend();
        QVERIFY2(backend->isConnected(), qPrintable(backend->connectionError()));
        client = new XcbTestClient();
        QVERIFY(client->ok());
        presses.clear();
        backend->setPressHandler([this](quint32 id) { presses.append(id); });
    }
    void cleanup() {
        delete backend;
        delete client;
        backend = nullptr;
        client = nullptr;
    }

    void grabFiresOnInjectedPressInEveryLockState_data() {
        QTest::addColumn<quint32>("lockKey");
        QTest::newRow("no lock") << quint32(0);
        QTest::newRow("NumLock on") << quint32(XK_Num_Lock);
        QTest::newRow("CapsLock on") << quint32(XK_Caps_Lock);
    }
    void grabFiresOnInjectedPressInEveryLockState() {
        QFETCH(quint32, lockKey);
        QVERIFY(backend->grab(7, kKeyC, kCtrlSuper).ok());
        if (lockKey) client->tap(lockKey);
        client->chord({XK_Control_L, XK_Super_L}, XK_c);
        if (lockKey) client->tap(lockKey);  // lock off again for the next rows
        QTRY_COMPARE(presses, QList<quint32>{7});

        // The same key without the modifiers, or with one more, is not the shortcut.
        client->tap(XK_c);
        client->chord({XK_Control_L, XK_Shift_L, XK_Super_L}, XK_c);
        // Another shortcut: the server sends events in order, so when its
        // press is seen, the strokes before it have been read.
        QVERIFY(backend->grab(8, kKeyX, kCtrlSuper).ok());
        client->chord({XK_Control_L, XK_Super_L}, XK_x);
        QTRY_COMPARE(presses, (QList<quint32>{7, 8}));
    }

    void combinationHeldByAnotherClientIsRefusedAndNothingStaysGrabbed() {
        // The other client holds only the CapsLock variant: our plain and
        // NumLock variants are granted before the refusal and must be let go.
        const quint16 caps = backend->modifierMasks().capsLock;
        QCOMPARE(client->grab(XK_x, ctrlSuper() | caps), 0);

        const HotKeyGrabResult result = backend->grab(1, kKeyX, kCtrlSuper);
        QCOMPARE(result.code, HotKeyGrabResult::Code::refused);
        QCOMPARE(result.status, 10);
        QVERIFY(result.cause.contains("another X client"));

        XcbTestClient third;
        QCOMPARE(third.grab(XK_x, ctrlSuper()), 0);
        QCOMPARE(third.grab(XK_x, ctrlSuper() | backend->modifierMasks().numLock), 0);

        // No press is reported for a refused id; a granted one, pressed
        // after it, shows that its stroke has been read.
        client->ungrab(XK_x, ctrlSuper() | caps);
        third.ungrab(XK_x, ctrlSuper());
        third.ungrab(XK_x, ctrlSuper() | backend->modifierMasks().numLock);
        QVERIFY(backend->grab(2, kKeyC, kCtrlSuper).ok());
        client->chord({XK_Control_L, XK_Super_L}, XK_x);
        client->chord({XK_Control_L, XK_Super_L}, XK_c);
        QTRY_COMPARE(presses, QList<quint32>{2});
    }

    void sameCombinationTwiceIsRefused() {
        QVERIFY(backend->grab(1, kKeyC, kCtrlSuper).ok());
        const HotKeyGrabResult second = backend->grab(2, kKeyC, kCtrlSuper);
        QCOMPARE(second.code, HotKeyGrabResult::Code::refused);
        QVERIFY(second.cause.contains("already registered"));
        // The first registration still works.
        client->chord({XK_Control_L, XK_Super_L}, XK_c);
        QTRY_COMPARE(presses, QList<quint32>{1});
    }

    void ungrabReleasesTheCombination() {
        QVERIFY(backend->grab(3, kKeyC, kCtrlSuper).ok());
        QCOMPARE(client->grab(XK_c, ctrlSuper()), 10);  // held by the backend
        backend->ungrab(3);
        QVERIFY(backend->grab(4, kKeyX, kCtrlSuper).ok());
        client->chord({XK_Control_L, XK_Super_L}, XK_c);
        client->chord({XK_Control_L, XK_Super_L}, XK_x);  // read after the stroke before it
        QTRY_COMPARE(presses, QList<quint32>{4});
        QCOMPARE(client->grab(XK_c, ctrlSuper()), 0);
        client->ungrab(XK_c, ctrlSuper());
    }

    void destructionReleasesEveryGrab() {
        QVERIFY(backend->grab(1, kKeyC, kCtrlSuper).ok());
        QVERIFY(backend->grab(2, kKeyX, kCtrlSuper).ok());
        const quint16 state = ctrlSuper();
        delete backend;
        backend = nullptr;
        QCOMPARE(client->grab(XK_c, state), 0);
        QCOMPARE(client->grab(XK_x, state), 0);
    }

    void keyWithoutSymbolIsReportedAsMissingFromTheLayout() {
        const HotKeyGrabResult result = backend->grab(1, 52, kCtrlSuper);  // 52 names no key
        QCOMPARE(result.code, HotKeyGrabResult::Code::keyNotInLayout);
        QVERIFY(result.cause.contains("52"));
    }

    void heldKeyFiresOnce() {
        QVERIFY(backend->grab(4, kKeyC, kCtrlSuper).ok());
        client->key(XK_Control_L, true);
        client->key(XK_Super_L, true);
        client->key(XK_c, true);
        QTest::qWait(1200);  // past the server's auto-repeat delay
        client->key(XK_c, false);
        client->key(XK_Super_L, false);
        client->key(XK_Control_L, false);
        // The next stroke counts again; another shortcut after it shows
        // when every stroke before it has been read: the repeats of the
        // held key counted none. A press in the millisecond of the last
        // release is the server's repeat, so the next stroke comes later,
        // as a hand's would.
        QVERIFY(backend->grab(5, kKeyX, kCtrlSuper).ok());
        QTest::qWait(20);
        client->chord({XK_Control_L, XK_Super_L}, XK_c);
        client->chord({XK_Control_L, XK_Super_L}, XK_x);
        QTRY_COMPARE(presses, (QList<quint32>{4, 4, 5}));
    }

    void noDisplayRefusesEveryGrab() {
        XcbHotKeyBackend offline(":4242");
        QVERIFY(!offline.isConnected());
        const HotKeyGrabResult result = offline.grab(1, kKeyC, kCtrlSuper);
        QCOMPARE(result.code, HotKeyGrabResult::Code::noDisplay);
        QVERIFY(!result.cause.isEmpty());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestXcbHotKeyBackend)
#include "tst_xcbhotkeybackend.moc"
