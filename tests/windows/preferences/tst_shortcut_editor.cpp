// The global shortcut editor driven by key presses.
#include "../../core/FakeHotKeyBackend.h"
#include "PreferencesFixture.h"
#include "core/GlobalHotKeyManager.h"
#include "windows/preferences/EditableShortcutsCard.h"
#include "windows/preferences/ShortcutCapsule.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <X11/keysym.h>

namespace {

// Masks are sums of single bits: 0x1000 for Ctrl and 0x100 for Super, together 0x1100. The tests
// below also use 0x200 for Shift and 0x800 for Alt.
constexpr int kCtrlSuper = 0x1000 | 0x100;

// The editor in a window beside a text field, as in the General tab.
struct EditorWindow {
    // Adding the widgets to the layout hands them to the window, so the raw pointers need no
    // delete and are gone once the window is. Without a hot key manager the editor has no grabs to
    // release. The field gets the focus first, so keys that the editor lets through would end up
    // as text there.
    explicit EditorWindow(PreferencesFixture &f, GlobalHotKeyManager *hotKeys = nullptr) {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        card = new EditableShortcutsCard(f.settings(), f.events, hotKeys);
        layout->addWidget(field);
        layout->addWidget(card);
        window.show();
        field->setFocus();
    }
    void listen(const QString &id) { QTest::mouseClick(card->capsule(id), Qt::LeftButton); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Goes to the widget with the focus, as a real press does. If no widget has it, for
        // instance because the window was not activated, the text field takes the press.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : field, key, modifiers);
    }
    QWidget window;
    QLineEdit *field;
    EditableShortcutsCard *card;
};

}  // namespace

// Key codes in these tests are the stored ones, not Qt's: 0 is A, 7 is X, 8 is C and 21 is 4. As 0
// is a real key, it must not be read as "no shortcut".
class TestShortcutEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void capsulesShowLinuxNames() {
        PreferencesFixture f;
        EditorWindow w(f);
        QCOMPARE(w.card->capsuleText("fullSnip"), QString("Ctrl+Super+C"));
        QCOMPARE(w.card->capsuleText("captureVault"), QString("Ctrl+Super+V"));
        // While a row listens, its capsule shows the prompt in place of the stored combination.
        w.listen("scrollSnip");
        QCOMPARE(w.card->capsule("scrollSnip")->text(), QString("Press keys…"));
    }

    // Alt+Super+4 on Scroll Snip: key code 21, mask 0x900, announced.
    void aCombinationIsStoredAndAnnounced() {
        PreferencesFixture f;
        EditorWindow w(f);
        QSignalSpy changed(&f.events, &AppEvents::hotkeysDidChange);
        w.listen("scrollSnip");
        // Qt calls the Super key Meta. The stored mask 0x900 is 0x800 for Alt plus 0x100 for
        // Super.
        w.press(Qt::Key_4, Qt::AltModifier | Qt::MetaModifier);
        QCOMPARE(f.settings().hotkeyScrollSnipKeyCode(), 21);
        QCOMPARE(f.settings().hotkeyScrollSnipModifiers(), 0x900);
        QCOMPARE(w.card->capsuleText("scrollSnip"), QString("Alt+Super+4"));
        QCOMPARE(changed.count(), 1);
        // Storing a combination also ends listening, so the next key press belongs to the window
        // again.
        QCOMPARE(w.card->recordingID(), std::nullopt);
    }

    // Shift+4 arrives as "$": the key stored is 4.
    void shiftedSymbolsStoreTheirKey() {
        PreferencesFixture f;
        EditorWindow w(f);
        w.listen("areaSnip");
        // Ctrl and Shift are two modifiers, so the press passes the editor's rule. The mask keeps
        // Shift although the key was turned back from "$" to 4.
        w.press(Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.settings().hotkeyAreaSnipKeyCode(), 21);
        QCOMPARE(f.settings().hotkeyAreaSnipModifiers(), 0x1000 | 0x200);
        // The same through the symbol an X server sends.
        const auto press = ShortcutKeys::read(Qt::Key_Question, XK_question, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(press.keyCode, 44u);
        QCOMPARE(int(press.kind), int(ShortcutKeys::KeyPress::Kind::combination));
    }

    // Keys that change nothing keep the row listening and reach no field.
    void ignoredKeysKeepListening_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Without the editor this press would type an "a" into the field, which makes it the
        // strictest of the three for the empty text expected below.
        QTest::newRow("a letter alone") << int(Qt::Key_A) << int(Qt::NoModifier);
        QTest::newRow("a modifier key alone") << int(Qt::Key_Control) << int(Qt::ControlModifier);
        QTest::newRow("a key with no stored code")
            << int(Qt::Key_Eacute) << int(Qt::ControlModifier | Qt::MetaModifier);
    }
    void ignoredKeysKeepListening() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        PreferencesFixture f;
        EditorWindow w(f);
        QSignalSpy changed(&f.events, &AppEvents::hotkeysDidChange);
        w.listen("fullSnip");
        // Sent straight to the text field and not through press(). The field staying empty then
        // proves that the editor catches keys before the widget they were meant for.
        QTest::keyClick(w.field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w.card->recordingID(), std::optional<QString>("fullSnip"));
        QCOMPARE(w.card->capsuleText("fullSnip"), QString("Press keys…"));
        QCOMPARE(w.field->text(), QString());
        QCOMPARE(changed.count(), 0);
    }

    void escapeCancels_data() {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("alone") << int(Qt::NoModifier);
        // Two modifiers would make a valid combination with another key; Escape still cancels and
        // is not stored.
        QTest::newRow("with Ctrl+Super") << int(Qt::ControlModifier | Qt::MetaModifier);
    }
    void escapeCancels() {
        QFETCH(int, modifiers);
        PreferencesFixture f;
        EditorWindow w(f);
        w.listen("fullSnip");
        w.press(Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w.card->recordingID(), std::nullopt);
        QCOMPARE(f.settings().hotkeyFullSnipKeyCode(), 8);
        // Cancelling is no rejection: the old key code stays and no message appears.
        QCOMPARE(w.card->conflictMessage(), std::nullopt);
    }

    void rejectedCombinations_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("message");
        const QString twoModifiers =
            "Use at least two modifiers (e.g. Ctrl+Super) so the shortcut can’t clash with a system key.";
        // One modifier is refused with a message and ends listening, whereas a letter with none,
        // tested above, is ignored and listening goes on.
        QTest::newRow("one modifier") << int(Qt::Key_A) << int(Qt::ShiftModifier) << twoModifiers;
        QTest::newRow("Ctrl alone") << int(Qt::Key_A) << int(Qt::ControlModifier) << twoModifiers;
        // Ctrl+Super+X is the default of the area snip, so it clashes in a fresh fixture without
        // any setup.
        QTest::newRow("clash") << int(Qt::Key_X) << int(Qt::ControlModifier | Qt::MetaModifier)
                               << "That combination is already used by “Select Area Snip”.";
    }
    void rejectedCombinations() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, message);
        PreferencesFixture f;
        EditorWindow w(f);
        QSignalSpy changed(&f.events, &AppEvents::hotkeysDidChange);
        w.listen("fullSnip");
        w.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w.card->conflictMessage(), std::optional(message));
        QCOMPARE(w.card->recordingID(), std::nullopt);  // one attempt ends listening
        QCOMPARE(f.settings().hotkeyFullSnipKeyCode(), 8);
        QCOMPARE(f.settings().hotkeyFullSnipModifiers(), kCtrlSuper);
        QCOMPARE(changed.count(), 0);
        w.listen("fullSnip");  // the next listen clears the message
        QCOMPARE(w.card->conflictMessage(), std::nullopt);
    }

    // A row does not clash with itself: pressing the combination it already has is accepted and
    // announced once, although the stored values stay the same.
    void theRowsOwnCombinationIsStoredAgain() {
        PreferencesFixture f;
        EditorWindow w(f);
        QSignalSpy changed(&f.events, &AppEvents::hotkeysDidChange);
        w.listen("fullSnip");
        w.press(Qt::Key_C, Qt::ControlModifier | Qt::MetaModifier);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(w.card->conflictMessage(), std::nullopt);
    }

    void resetRestoresTheDefaultUnlessTaken() {
        PreferencesFixture f;
        f.settings().setHotkeyFullSnipKeyCode(0);  // Ctrl+Super+A
        EditorWindow w(f);
        // Area snip keeps its default Ctrl+Super and now has key 8, which is exactly the default
        // that full snip wants back. It is changed after the editor was built, so the clash has to
        // be found in the current settings.
        f.settings().setHotkeyAreaSnipKeyCode(8);  // takes Ctrl+Super+C
        // The reset buttons are found by object name, "reset-" followed by the row's id.
        auto *resetFull = w.card->findChild<QToolButton *>("reset-fullSnip");
        QTest::mouseClick(resetFull, Qt::LeftButton);
        QCOMPARE(w.card->conflictMessage(),
                 std::optional<QString>("That combination is already used by “Select Area Snip”."));
        QCOMPARE(f.settings().hotkeyFullSnipKeyCode(), 0);
        // The order matters: area snip goes back to 7 first, which frees 8 for full snip. The
        // second attempt then succeeds and clears the message of the first.
        QTest::mouseClick(w.card->findChild<QToolButton *>("reset-areaSnip"), Qt::LeftButton);
        QTest::mouseClick(resetFull, Qt::LeftButton);
        QCOMPARE(f.settings().hotkeyFullSnipKeyCode(), 8);
        QCOMPARE(f.settings().hotkeyAreaSnipKeyCode(), 7);
        QCOMPARE(w.card->conflictMessage(), std::nullopt);
    }

    void onlyOneRowListens() {
        PreferencesFixture f;
        EditorWindow w(f);
        w.listen("fullSnip");
        // Clicking another capsule moves the listening there; the first row stops without needing
        // Escape.
        w.listen("captureVault");
        QCOMPARE(w.card->recordingID(), std::optional<QString>("captureVault"));
        QVERIFY(!w.card->capsule("fullSnip")->isListening());
        QVERIFY(w.card->capsule("captureVault")->isListening());
    }

    // Our own grabs would take the press first: they are released while a
    // row listens and come back (through hotkeysDidChange) when it stops,
    // also when the editor goes away.
    void ownShortcutsAreReleasedWhileListening() {
        PreferencesFixture f;
        // Shared with the manager, so the test can still look at the grabs afterwards.
        auto backend = std::make_shared<FakeHotKeyBackend>();
        GlobalHotKeyManager hotKeys(backend);
        QVERIFY(hotKeys.registerHotKey(8, kCtrlSuper, [] {}));
        // Each stop adds one announcement: 1 after Escape, 2 after the stored combination, 3 after
        // the window is destroyed.
        QSignalSpy changed(&f.events, &AppEvents::hotkeysDidChange);
        // Held by pointer so that the test can destroy the whole window in the middle of
        // listening.
        auto w = std::make_unique<EditorWindow>(f, &hotKeys);
        w->listen("fullSnip");
        QVERIFY(backend->grabs.empty());
        w->press(Qt::Key_Escape);
        QCOMPARE(changed.count(), 1);
        w->listen("fullSnip");
        w->press(Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
        QCOMPARE(changed.count(), 2);  // the commit's announcement registers them again; once
        w->listen("fullSnip");
        w.reset();  // the window closes while listening
        QCOMPARE(changed.count(), 3);
    }

    // Keys in other windows are never swallowed.
    void otherWindowsKeepTheirKeys() {
        PreferencesFixture f;
        EditorWindow w(f);
        // A window of its own with no parent, so it lies outside the window that holds the editor.
        QLineEdit other;
        other.show();
        w.listen("fullSnip");
        QTest::keyClicks(&other, "ab");
        QCOMPARE(other.text(), QString("ab"));
        // The keys typed elsewhere neither ended the listening nor counted as an attempt.
        QCOMPARE(w.card->recordingID(), std::optional<QString>("fullSnip"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestShortcutEditor)
#include "tst_shortcut_editor.moc"
