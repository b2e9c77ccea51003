// The editor's keyboard shortcuts: a table of key, modifiers, tool and
// selection against the effect and whether the key is consumed; then the
// same keys through the editor window's own filter (Space held and
// released, typing in a text field, keys of other windows).

#include "testing/EditorFixture.h"

#include "editor/model/EditorModel.h"
#include "editor/window/EditorKeyFilter.h"
#include "editor/window/EditorShortcuts.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The end point is derived from the start, so {100, 100} gives a 40 by 30 rectangle ending at
// (140, 130). Tests compare the start afterwards to see how far a key moved or copied it.
Annotation shortcutRectangleAt(const QPointF &start) {
    return Annotation::make(AnnotationKind::rectangle, start, start + QPointF(40, 30), ToolStyle{});
}

}  // namespace

class TestEditorShortcuts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The effect column is a small vocabulary that keyTable() decodes: a plain word, or "nudge:"
    // with dx,dy, or "tool:" with a tool's raw name. Effect and consumed are separate
    // expectations, because a key can be swallowed without doing anything. A new effect word also
    // needs a branch in keyTable().
    void keyTable_data() {
        QTest::addColumn<int>("key");
        // Modifiers and tools travel as int and are cast back in keyTable(). The column type, the
        // streamed value and the QFETCH type have to agree.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("consumed");
        // Keeping these as plain int makes shift | ctrl an int too. Combining the Qt enumerators
        // directly would give a QFlags value, which does not match the int column.
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier, meta = Qt::MetaModifier;
        const int sel = int(EditorTool::select), crop = int(EditorTool::crop), eye = int(EditorTool::eyedropper);
        const int arrow = int(EditorTool::arrow);
        // Redo needs something to redo, so keyTable() undoes its one annotation before pressing
        // the key for this row.
        QTest::newRow("Shift+Ctrl+Z redoes") << int(Qt::Key_Z) << (shift | ctrl) << sel << false << "redo" << true;
        QTest::newRow("Shift+Ctrl+C copies text")
            << int(Qt::Key_C) << (shift | ctrl) << sel << false << "copyText" << true;
        // An unconsumed key is left for whoever handles it next, and the model and both callbacks
        // must stay untouched.
        QTest::newRow("Shift+Ctrl+V passes") << int(Qt::Key_V) << (shift | ctrl) << sel << false << "none" << false;
        QTest::newRow("Ctrl+Z undoes") << int(Qt::Key_Z) << ctrl << sel << false << "undo" << true;
        QTest::newRow("Ctrl+D duplicates") << int(Qt::Key_D) << ctrl << sel << true << "duplicate" << true;
        // Nothing is duplicated, yet the key is still consumed. Delete without a selection
        // differs: it has no effect either, but passes on.
        QTest::newRow("Ctrl+D without selection") << int(Qt::Key_D) << ctrl << sel << false << "none" << true;
        QTest::newRow("Ctrl+C passes to the menus") << int(Qt::Key_C) << ctrl << sel << true << "none" << false;
        QTest::newRow("Ctrl+S passes") << int(Qt::Key_S) << ctrl << sel << false << "none" << false;
        QTest::newRow("Ctrl+W passes") << int(Qt::Key_W) << ctrl << sel << false << "none" << false;
        // An extra modifier is enough to stop a match: Ctrl+Z undoes, while the same key with Alt
        // added passes.
        QTest::newRow("Ctrl+Alt+Z passes") << int(Qt::Key_Z) << (ctrl | alt) << sel << false << "none" << false;
        QTest::newRow("Left nudges 1") << int(Qt::Key_Left) << none << sel << true << "nudge:-1,0" << true;
        // Shift makes the step ten times larger, and y grows downwards, so Up is negative: a start
        // of (100, 100) becomes (100, 90).
        QTest::newRow("Shift+Up nudges 10") << int(Qt::Key_Up) << shift << sel << true << "nudge:0,-10" << true;
        QTest::newRow("Down without selection") << int(Qt::Key_Down) << none << sel << false << "none" << false;
        QTest::newRow("Alt+Right passes") << int(Qt::Key_Right) << alt << sel << true << "none" << false;
        QTest::newRow("Return with crop applies")
            << int(Qt::Key_Return) << none << crop << false << "tool:select" << true;
        // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so each needs
        // its own row.
        QTest::newRow("keypad Enter with crop") << int(Qt::Key_Enter) << none << crop << false << "tool:select" << true;
        QTest::newRow("Return with another tool") << int(Qt::Key_Return) << none << arrow << false << "none" << false;
        // The sample comes from keyTable(), which picks a colour before the press whenever the
        // row's tool is the eyedropper.
        QTest::newRow("Tab with a sample copies hex") << int(Qt::Key_Tab) << none << eye << false << "copyHex" << true;
        QTest::newRow("Tab with another tool") << int(Qt::Key_Tab) << none << sel << false << "none" << false;
        QTest::newRow("Backspace deletes") << int(Qt::Key_Backspace) << none << sel << true << "delete" << true;
        QTest::newRow("Delete deletes") << int(Qt::Key_Delete) << none << sel << true << "delete" << true;
        QTest::newRow("Delete without selection") << int(Qt::Key_Delete) << none << sel << false << "none" << false;
        // The three Escape rows fix its precedence: leave the crop tool, else clear the selection,
        // else close the window.
        QTest::newRow("Escape leaves crop") << int(Qt::Key_Escape) << none << crop << false << "tool:select" << true;
        QTest::newRow("Escape deselects") << int(Qt::Key_Escape) << none << sel << true << "deselect" << true;
        QTest::newRow("Escape closes") << int(Qt::Key_Escape) << none << sel << false << "close" << true;
        QTest::newRow("A picks the arrow") << int(Qt::Key_A) << none << sel << false << "tool:arrow" << true;
        QTest::newRow("C picks crop") << int(Qt::Key_C) << none << sel << false << "tool:crop" << true;
        QTest::newRow("G picks the hand") << int(Qt::Key_G) << none << sel << false << "tool:hand" << true;
        // Tool letters work only without modifiers. This row and the next three try Shift, Alt,
        // Super and Ctrl one at a time.
        QTest::newRow("Shift+A passes") << int(Qt::Key_A) << shift << sel << false << "none" << false;
        QTest::newRow("Alt+A passes") << int(Qt::Key_A) << alt << sel << false << "none" << false;
        QTest::newRow("Super+A passes") << int(Qt::Key_A) << meta << sel << false << "none" << false;
        QTest::newRow("Ctrl+A passes") << int(Qt::Key_A) << ctrl << sel << false << "none" << false;
        QTest::newRow("J is no tool") << int(Qt::Key_J) << none << sel << false << "none" << false;
        // Keypad and Caps Lock state do not count as modifiers.
        QTest::newRow("keypad 1 is no tool")
            << int(Qt::Key_1) << int(Qt::KeypadModifier) << sel << false << "none" << false;
    }
    // Each row gets a fresh model holding one rectangle, is put into the row's tool and selection,
    // and receives one key press. The return value is compared first, then the branch for the
    // row's effect looks at the model or the callback counters.
    void keyTable() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, tool);
        QFETCH(bool, selected);
        QFETCH(QString, effect);
        QFETCH(bool, consumed);

        EditorFixture fixture;
        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        auto model = fixture.model(image);
        model->annotationList().add(shortcutRectangleAt({100, 100}));  // one undo step
        // The id is read before the undo below, which empties the list for the redo row; first()
        // must not be called on an empty list.
        const QUuid id = model->annotations().first().id;
        if (effect == QLatin1String("redo")) model->history().undo();
        model->setTool(EditorTool(tool));
        if (EditorTool(tool) == EditorTool::eyedropper) model->eyedropper().sampleColor({10, 10});
        // The selection is written in both cases, so a row does not depend on what adding the
        // rectangle or changing the tool left selected.
        model->annotationList().setSelectedID(selected ? std::optional<QUuid>(id) : std::nullopt);
        int closes = 0, copies = 0;
        // The callbacks are positional: copying text first, closing second. They capture the
        // counters by reference, so the counters are declared earlier and outlive the shortcuts
        // object.
        EditorShortcuts shortcuts(*model, {[&] { ++copies; }, [&] { ++closes; }});
        // Both snapshots are taken after the setup and just before the press, so any difference
        // found later comes from the key alone.
        const auto annotations = model->annotations();
        const qsizetype undo = model->history().undoStack().size();

        QCOMPARE(shortcuts.keyPress({key, Qt::KeyboardModifiers(modifiers), false, false}), consumed);

        if (effect == QLatin1String("none")) {
            QCOMPARE(model->annotations(), annotations);
            QCOMPARE(model->tool(), EditorTool(tool));
            // Both counters only go up, so a sum of 0 proves that neither callback ran.
            QCOMPARE(closes + copies, 0);
        } else if (effect == QLatin1String("redo")) {
            // The setup's undo left no annotations, so a count of 1 shows the rectangle came back.
            QCOMPARE(model->annotations().size(), 1);
        } else if (effect == QLatin1String("undo")) {
            QCOMPARE(model->annotations().size(), 0);
        } else if (effect == QLatin1String("copyText")) {
            QCOMPARE(copies, 1);
        } else if (effect == QLatin1String("close")) {
            QCOMPARE(closes, 1);
        } else if (effect == QLatin1String("duplicate")) {
            QCOMPARE(model->annotations().size(), 2);
            // The copy is appended last and shifted by 18 in both directions: 100 + 18 = 118.
            QCOMPARE(model->annotations().last().start, QPointF(118, 118));
        } else if (effect.startsWith(QLatin1String("nudge:"))) {
            // mid(6) drops the six characters of "nudge:". For "nudge:0,-10" the parts are "0" and
            // "-10", so the expected start is (100, 90).
            const QStringList d = effect.mid(6).split(',');
            QCOMPARE(model->annotations().first().start, QPointF(100 + d[0].toDouble(), 100 + d[1].toDouble()));
            QCOMPARE(model->history().undoStack().size(), undo + 1);  // one step per press
        } else if (effect.startsWith(QLatin1String("tool:"))) {
            QCOMPARE(EditorTools::rawValue(model->tool()), effect.mid(5));
        } else if (effect == QLatin1String("delete")) {
            QCOMPARE(model->annotations().size(), 0);
        } else if (effect == QLatin1String("deselect")) {
            QVERIFY(!model->selectedID());
        } else if (effect == QLatin1String("copyHex")) {
            QVERIFY(model->eyedropper().sampledColor().has_value());
        } else {
            // A misspelt effect in the table fails here instead of passing with nothing checked.
            QFAIL("unknown effect");
        }
    }

    // Escape walks back: crop → select, then closing; a selection is
    // cleared first.
    void escapeSequence() {
        EditorFixture fixture;
        auto model = fixture.model(QImage(400, 300, QImage::Format_ARGB32));
        model->annotationList().add(shortcutRectangleAt({10, 10}));
        int closes = 0;
        // The copy callback is left empty because Escape is the only key pressed here; only
        // closing is counted.
        EditorShortcuts shortcuts(*model, {{}, [&] { ++closes; }});
        const EditorShortcuts::Key escape{Qt::Key_Escape, Qt::NoModifier, false, false};
        model->setTool(EditorTool::crop);
        QVERIFY(shortcuts.keyPress(escape));
        QCOMPARE(model->tool(), EditorTool::select);
        // The selection is made after the first Escape has brought back the select tool, so the
        // next press meets a selection and no crop.
        model->annotationList().setSelectedID(model->annotations().first().id);
        QVERIFY(shortcuts.keyPress(escape));
        // The second press was consumed by clearing the selection. Only the third, with nothing
        // left to leave or clear, may close.
        QCOMPARE(closes, 0);
        QVERIFY(shortcuts.keyPress(escape));
        QCOMPARE(closes, 1);
    }

    // Through the window's own filter: Space held switches to the hand,
    // repeats pass on, only the real release restores (even when another
    // tool was picked meanwhile, and even in another window); with the hand
    // already current nothing is remembered. Typing in a text field types,
    // and keys of other windows are never handled.
    void spaceAndTextFieldsThroughTheWindow() {
        EditorFixture fixture;
        auto model = fixture.model(QImage(400, 300, QImage::Format_ARGB32));
        EditorShortcuts shortcuts(*model, {});
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        auto *other = new QWidget(&window);
        // This widget gives the focus somewhere to go outside the text field, so the same keys can
        // be tried with and without typing.
        other->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Keyboard focus belongs to the active window, so being exposed is not enough before
        // setFocus() and the key events.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        EditorKeyFilter filter(shortcuts);
        // windowHandle() is null until the native window exists, so attaching has to come after
        // show().
        filter.attach(window.windowHandle());
        other->setFocus();
        QWindow *w = window.windowHandle();
        // QTest's key functions have no auto-repeat argument, so repeats are built by hand.
        // sendEvent() delivers before it returns, which is why an event on the stack is enough.
        auto send = [](QObject *to, QEvent::Type type, int key, bool repeat) {
            QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
            QCoreApplication::sendEvent(to, &event);
        };

        model->setTool(EditorTool::pen);
        QTest::keyPress(w, Qt::Key_Space);
        QCOMPARE(model->tool(), EditorTool::hand);
        send(w, QEvent::KeyPress, Qt::Key_Space, true);
        send(w, QEvent::KeyRelease, Qt::Key_Space, true);
        QCOMPARE(model->tool(), EditorTool::hand);
        // The repeated press must not store the current tool again: that would replace pen with
        // hand, and the release would then restore the hand.
        QCOMPARE(shortcuts.toolBeforeSpacePan(), EditorTool::pen);
        model->setTool(EditorTool::rectangle);  // picked with the mouse meanwhile
        QTest::keyRelease(w, Qt::Key_Space);
        // The tool from before the press wins over the rectangle picked while Space was held.
        QCOMPARE(model->tool(), EditorTool::pen);
        QCOMPARE(shortcuts.toolBeforeSpacePan(), std::nullopt);

        model->setTool(EditorTool::hand);
        QTest::keyPress(w, Qt::Key_Space);
        QCOMPARE(shortcuts.toolBeforeSpacePan(), std::nullopt);
        // With nothing remembered, the release has nothing to restore and is reported as not
        // consumed. The call goes straight to the shortcuts object, as the filter does not hand
        // back this result.
        QVERIFY(!shortcuts.keyRelease({Qt::Key_Space, Qt::NoModifier, false, false}));
        QCOMPARE(model->tool(), EditorTool::hand);

        // A text field has the focus: letters and Space are typed.
        model->setTool(EditorTool::select);
        field->setFocus();
        // Outside a text field, A would pick the arrow and Space would switch to the hand, so the
        // unchanged tool below shows that neither shortcut fired.
        QTest::keyClick(w, Qt::Key_A);
        QTest::keyClick(w, Qt::Key_Space);
        QTest::keyClick(w, Qt::Key_B);
        QCOMPARE(field->text(), QStringLiteral("a b"));
        QCOMPARE(model->tool(), EditorTool::select);
        QCOMPARE(shortcuts.toolBeforeSpacePan(), std::nullopt);

        // Another window: its key presses are not ours; a Space release there
        // still ends the pan.
        other->setFocus();
        QWidget second;
        second.show();
        // Exposure is enough here, because send() delivers straight to the window's handle and
        // needs no focus.
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        send(second.windowHandle(), QEvent::KeyPress, Qt::Key_A, false);
        QCOMPARE(model->tool(), EditorTool::select);
        QTest::keyPress(w, Qt::Key_Space);
        QCOMPARE(model->tool(), EditorTool::hand);
        // The pan began in the first window. If this release were ignored, the hand would stay
        // current after the key is up.
        send(second.windowHandle(), QEvent::KeyRelease, Qt::Key_Space, false);
        QCOMPARE(model->tool(), EditorTool::select);
        QCOMPARE(shortcuts.toolBeforeSpacePan(), std::nullopt);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorShortcuts)
#include "tst_editor_shortcuts.moc"
