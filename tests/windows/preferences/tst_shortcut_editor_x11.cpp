// On the test session's X server: a combination our own global shortcuts
// hold reaches a listening row, because listening releases our grabs.
#include "PreferencesFixture.h"
#include "core/GlobalHotKeyManager.h"
#include "platform/x11/XcbHotKeyBackend.h"
#include "platform/x11/XcbTestClient.h"
#include "windows/preferences/EditableShortcutsCard.h"
#include "windows/preferences/ShortcutCapsule.h"

#include <QTest>

#include <X11/keysym.h>

class TestShortcutEditorX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCombinationWeHoldCanBeRecorded() {
        auto backend = std::make_shared<XcbHotKeyBackend>();
        QVERIFY2(backend->isConnected(), qPrintable(backend->connectionError()));
        GlobalHotKeyManager hotKeys(backend);
        int held = 0;
        // Ctrl+Alt+K (key code 40) is ours, as another shortcut would be.
        QVERIFY(hotKeys.registerHotKey(40, 0x1000 | 0x800, [&] { ++held; }));

        PreferencesFixture f;
        // The shell registers again on every announcement.
        QObject::connect(&f.events, &AppEvents::hotkeysDidChange, &hotKeys, [&] {
            hotKeys.unregisterAll();
            hotKeys.registerHotKey(40, 0x1000 | 0x800, [&] { ++held; });
        });
        EditableShortcutsCard card(f.settings(), f.events, &hotKeys);
        card.show();
        card.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&card));
        QTest::mouseClick(card.capsule("fullSnip"), Qt::LeftButton);
        QVERIFY(card.recordingID().has_value());

        XcbTestClient keyboard;
        QVERIFY(keyboard.ok());
        keyboard.chord({XK_Control_L, XK_Alt_L}, XK_k);
        QTRY_COMPARE(f.settings().hotkeyFullSnipKeyCode(), 40);
        QCOMPARE(f.settings().hotkeyFullSnipModifiers(), 0x1000 | 0x800);
        QCOMPARE(held, 0);
        QVERIFY(!card.recordingID().has_value());

        // Listening over, the combination is ours again.
        keyboard.chord({XK_Control_L, XK_Alt_L}, XK_k);
        QTRY_COMPARE(held, 1);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestShortcutEditorX11)
#include "tst_shortcut_editor_x11.moc"
