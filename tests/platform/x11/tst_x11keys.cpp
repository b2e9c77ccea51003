/*
 * Checks the value conversions between a stored shortcut and X11 key events; no test here opens a
 * display. A stored key code becomes a keysym and back, a stored modifier mask becomes X state
 * bits, and those are spread over the lock-key variants. The last three tests feed made-up key
 * codes and timestamps to a KeyRepeatFilter, whose answer to a press depends on the presses and
 * releases given to it before, so the order of calls matters.
 */
#include "platform/x11/KeyRepeatFilter.h"
#include "platform/KeySymMap.h"
#include "platform/x11/X11ModifierMasks.h"

#include <QTest>

#include <X11/keysym.h>

class TestX11Keys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedKeyCodesMapToSymbols_data() {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("keysym");
        QTest::newRow("A") << 0u << quint32(XK_a);
        QTest::newRow("C (default shortcuts)") << 8u << quint32(XK_c);
        QTest::newRow("Z") << 6u << quint32(XK_z);
        QTest::newRow("0") << 29u << quint32(XK_0);
        QTest::newRow("9") << 25u << quint32(XK_9);
        QTest::newRow("Space") << 49u << quint32(XK_space);
        QTest::newRow("Return") << 36u << quint32(XK_Return);
        // Code 51 must give XK_BackSpace, not XK_Delete, although the row is called Delete.
        QTest::newRow("Delete erases backwards") << 51u << quint32(XK_BackSpace);
        QTest::newRow("Esc") << 53u << quint32(XK_Escape);
        QTest::newRow("F1") << 122u << quint32(XK_F1);
        QTest::newRow("Up") << 126u << quint32(XK_Up);
    }
    void storedKeyCodesMapToSymbols() {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, keysym);
        QCOMPARE(KeySymMap::keysymForKeyCode(keyCode), std::optional<quint32>(keysym));
    }

    // Code 0 is a real key (A), so a missing symbol has to be nullopt and not zero. The huge code
    // checks that a value far past the known codes is answered in the same way.
    void unknownKeyCodesHaveNoSymbol() {
        QCOMPARE(KeySymMap::keysymForKeyCode(52), std::nullopt);
        QCOMPARE(KeySymMap::keysymForKeyCode(4000000000u), std::nullopt);
    }

    // The shortcut editor stores the key it reads through the same table.
    void symbolsMapBackToStoredKeyCodes() {
        // Codes without a symbol are skipped. The round trip also fails if two codes share a
        // keysym, because the way back can give only one of them.
        for (quint32 code = 0; code < 200; ++code) {
            const auto keysym = KeySymMap::keysymForKeyCode(code);
            if (keysym) QCOMPARE(KeySymMap::keyCodeForKeysym(*keysym), std::optional<quint32>(code));
        }
        // A shifted symbol has no code of its own: XK_dollar must first be reduced to XK_4 by
        // unshiftedKeysym.
        QCOMPARE(KeySymMap::keyCodeForKeysym(XK_dollar), std::nullopt);
        QCOMPARE(KeySymMap::keyCodeForKeysym(XK_eacute), std::nullopt);
    }

    void shiftedSymbolsGiveTheirKeysFirstLevel_data() {
        QTest::addColumn<quint32>("shifted");
        QTest::addColumn<quint32>("unshifted");
        QTest::newRow("letter") << quint32(XK_A) << quint32(XK_a);
        QTest::newRow("Shift+4") << quint32(XK_dollar) << quint32(XK_4);
        QTest::newRow("Shift+/") << quint32(XK_question) << quint32(XK_slash);
        QTest::newRow("Shift+Tab") << quint32(XK_ISO_Left_Tab) << quint32(XK_Tab);
        QTest::newRow("already first level") << quint32(XK_4) << quint32(XK_4);
        QTest::newRow("other symbol") << quint32(XK_F5) << quint32(XK_F5);
    }
    void shiftedSymbolsGiveTheirKeysFirstLevel() {
        QFETCH(quint32, shifted);
        QFETCH(quint32, unshifted);
        QCOMPARE(KeySymMap::unshiftedKeysym(shifted), unshifted);
    }

    void storedMasksBecomeXModifiers_data() {
        QTest::addColumn<quint32>("stored");
        QTest::addColumn<quint16>("state");
        // Alt on Mod1, NumLock on Mod2 and Super on Mod4, as most maps have them.
        QTest::newRow("control+command") << 4352u << quint16(0x04 | 0x40);
        QTest::newRow("all four") << quint32(0x1000 | 0x800 | 0x200 | 0x100) << quint16(0x04 | 0x08 | 0x01 | 0x40);
        QTest::newRow("none") << 0u << quint16(0);
        QTest::newRow("other bits ignored") << quint32(0x1000 | 0x400 | 0x1) << quint16(0x04);
    }
    void storedMasksBecomeXModifiers() {
        QFETCH(quint32, stored);
        QFETCH(quint16, state);
        QCOMPARE(X11ModifierMasks{}.fromStored(stored), state);
    }

    void lockVariantsCoverNumLockAndCapsLock() {
        X11ModifierMasks masks;
        // The order counts in this comparison: 0x44 plain, then with NumLock (0x10) 0x54, with
        // CapsLock (0x02) 0x46, and with both 0x56.
        QCOMPARE(masks.lockVariants(0x44), (std::vector<quint16>{0x44, 0x54, 0x46, 0x56}));
        // Without a NumLock key the variants are not duplicated.
        masks.numLock = 0;
        QCOMPARE(masks.lockVariants(0x44), (std::vector<quint16>{0x44, 0x46}));
        // Presses match whatever the lock keys and mouse buttons are.
        QCOMPARE(X11ModifierMasks{}.significant(0x44 | 0x10 | 0x02 | 0x100), quint16(0x44));
    }

    void autoRepeatIsDropped() {
        KeyRepeatFilter filter;
        QVERIFY(filter.press(54, 1000));
        // Release/press pairs with one timestamp: the server's repeat.
        filter.release(54, 1500);
        QVERIFY(!filter.press(54, 1500));
        // A press one millisecond after the release is still a repeat, while the one 100 ms after
        // the release at 1600 is a new stroke.
        filter.release(54, 1540);
        QVERIFY(!filter.press(54, 1541));
        // Detectable auto-repeat: presses without releases.
        QVERIFY(!filter.press(54, 1580));
        // The real release, then a new stroke.
        filter.release(54, 1600);
        QVERIFY(filter.press(54, 1700));
        // Other keys are independent.
        QVERIFY(filter.press(55, 1700));
    }

    void strokeAfterForgottenKeyCounts() {
        KeyRepeatFilter filter;
        QVERIFY(filter.press(54, 10));
        // The release went to nobody (the grab was removed meanwhile).
        filter.forget(54);
        // Without forget() the key would still count as held, and this press would be dropped as a
        // repeat.
        QVERIFY(filter.press(54, 20));
    }

    void timestampsWrapAround() {
        KeyRepeatFilter filter;
        QVERIFY(filter.press(54, 0xFFFFFFF0u));
        filter.release(54, 0xFFFFFFFFu);
        QVERIFY(!filter.press(54, 0));  // one millisecond later, across the wrap
        filter.release(54, 5);
        // 295 ms after the release, so a new stroke.
        QVERIFY(filter.press(54, 300));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestX11Keys)
#include "tst_x11keys.moc"
