// The style bar over a real document: its groups and values for each tool
// and selection, every control writing the model, the mended faults (values
// shown with signals blocked, stored styles no control offers), and pictures.

#include "InspectorFixture.h"
#include "testing/AnnotationMetaType.h"

#include "editor/inspector/StyleBar.h"
#include "editor/inspector/StyleControls.h"
#include "editor/inspector/StylePart.h"
#include "editor/inspector/StyleSlider.h"
#include "editor/window/ChromeActionButton.h"
#include "editor/window/ChromeIconButton.h"
#include "editor/window/ColorSwatch.h"
#include "editor/window/EditorUI.h"
#include "editor/window/StyleBarSlot.h"

#include <QColorDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using Bar = StyleRules::BarSection;

namespace {

// The canvas stack in small: the light mat with the style bar's slot over it.
class Mat : public QWidget {
public:
    // resize() on a hidden widget leaves its resize event pending until the widget is shown. That
    // matters here because resizeEvent() uses slot, which is only set on the next line.
    explicit Mat(EditorModel &model) {
        resize(1000, 90);
        slot = new StyleBarSlot(model, this);
        bar = new StyleBar(model);
        slot->setContent(bar);
    }
    StyleBarSlot *slot;
    StyleBar *bar;

protected:
    // Asks the slot to place itself again whenever the mat gets a new size, including the first
    // time it is shown.
    void resizeEvent(QResizeEvent *) override { slot->place(); }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), EditorUI::canvasMat()); }
};

// Gives the single match of type T at any depth below root, or nullptr when there are none or
// several. Callers that use the result at once rely on the group showing and holding exactly one.
template <typename T>
T *only(QWidget *root, const QString &name = QString()) {
    const QList<T *> found = root->findChildren<T *>(name);
    return found.size() == 1 ? found.first() : nullptr;
}

// Gives nullptr both for a group that is not showing and for one without exactly one slider.
StyleSlider *slider(StyleBar &bar, Bar section) {
    StylePart *p = bar.part(section);
    return p ? only<StyleSlider>(p) : nullptr;
}

// The text beside a group's slider. A missing group or label gives "(none)", so the comparison
// fails with a readable text instead of a crash.
QString number(StyleBar &bar, Bar section) {
    StylePart *p = bar.part(section);
    QLabel *l = p ? only<QLabel>(p, QStringLiteral("sliderValue")) : nullptr;
    return l ? l->text() : QStringLiteral("(none)");
}

// Drags a slider from one position to another in single steps, as a user's
// pointer would.
void drag(StyleSlider *s, int from, int to) {
    // Positions are turned into x coordinates by the slider itself, so the drag does not depend on
    // its width or margins.
    const int y = s->height() / 2;
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(s->xForPosition(from), y));
    const int dir = to >= from ? 1 : -1;
    // Includes both ends: from 30 to 40 it sends 30, 31 and so on to 40, and stops at 41. With
    // from equal to to, it sends one move on the spot.
    for (int p = from; p != to + dir; p += dir) {
        // Built by hand so that the event reports the left button as held, which makes the move
        // part of a drag. sendEvent() delivers it at once, so the model has followed before the
        // next step.
        QMouseEvent move(QEvent::MouseMove, QPointF(s->xForPosition(p), y),
                         s->mapToGlobal(QPointF(s->xForPosition(p), y)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s, &move);
    }
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->xForPosition(to), y));
}

}  // namespace

// Every test starts from a fixture of its own, declared before the bar because the bar works on
// the fixture's model and must be destroyed first. Some tests build the bar first and then change
// the model, others the reverse, so both the live updates and the initial state are covered.
class TestStyleBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The groups and their values follow the tool and the selection; the
    // selection's values are the selected annotation's.
    void sectionsFollowToolAndSelection() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        StyleBar bar(m);
        m.setTool(EditorTool::select);
        QVERIFY(bar.sections().isEmpty());
        m.setTool(EditorTool::rectangle);
        // The divider is an entry of its own in sections(), so it counts in the order that is
        // compared.
        QCOMPARE(bar.sections(), (QList<Bar>{Bar::color, Bar::divider, Bar::stroke, Bar::fill, Bar::corner}));
        QCOMPARE(number(bar, Bar::stroke), QStringLiteral("4"));

        ToolStyle blurStyle;
        blurStyle.blurStrength = 20;
        fx.addSelected(AnnotationKind::pixelate, blurStyle);
        // The selection's actions come last and appear because an annotation is selected; the
        // rectangle tool above, with no selection, had none.
        QCOMPARE(bar.sections(), (QList<Bar>{Bar::redaction, Bar::selectionActions}));
        QCOMPARE(number(bar, Bar::redaction), QStringLiteral("20"));
        QCOMPARE(only<SymbolView>(bar.part(Bar::redaction), QStringLiteral("redactionSymbol"))->symbol(),
                 QStringLiteral("squareshape.split.3x3"));

        ToolStyle spot;
        spot.opacity = 0.4;
        fx.addSelected(AnnotationKind::spotlight, spot);
        QCOMPARE(bar.sections(), (QList<Bar>{Bar::corner, Bar::spotlight, Bar::selectionActions}));
        // value() is the slider's position and not the opacity: 0.4 sits at position 3.
        QCOMPARE(slider(bar, Bar::spotlight)->value(), 3);

        ToolStyle text;
        text.fontSize = 56;
        text.bold = false;
        fx.addSelected(AnnotationKind::text, text);
        QCOMPARE(bar.sections(), (QList<Bar>{Bar::color, Bar::divider, Bar::text, Bar::selectionActions}));
        QCOMPARE(number(bar, Bar::text), QStringLiteral("56"));
        QVERIFY(!only<SymbolToggle>(bar.part(Bar::text), QStringLiteral("boldButton"))->isChecked());
        // Palette red is the current colour: exactly its swatch is ringed.
        const QList<ColorSwatch *> swatches = bar.part(Bar::color)->findChildren<ColorSwatch *>();
        QCOMPARE(swatches.size(), 8);
        QVERIFY(swatches[0]->isSelected());
        // Counting guards against a second ring left behind, which the check on swatch 0 alone
        // would miss.
        QCOMPARE(std::count_if(swatches.begin(), swatches.end(), [](ColorSwatch *s) { return s->isSelected(); }), 1);

        m.annotationList().setSelectedID(std::nullopt);
        QVERIFY(bar.sections().isEmpty());
    }

    // Showing a value the bar's sliders do not offer writes nothing back: a
    // 32-point line and a 120-point text stay as they are, and no tool's
    // remembered style changes.
    void selectingValuesBeyondTheSlidersChangesNothing_data() {
        // The group travels as an int and is turned back into a Bar where it is used.
        QTest::addColumn<AnnotationKind>("kind");
        QTest::addColumn<double>("strokeWidth");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("label");
        // Each row puts one value past the end of its slider and leaves the other at an ordinary
        // size.
        QTest::newRow("32-pt line") << AnnotationKind::line << 32.0 << 30.0 << int(Bar::stroke) << "32";
        QTest::newRow("120-pt text") << AnnotationKind::text << 4.0 << 120.0 << int(Bar::text) << "120";
    }
    // Setting a slider to a value beyond its range clamps it, and if that change were passed on,
    // merely selecting the annotation would shrink it. The test selects twice and then compares
    // the annotation, the live style and the stored styles.
    void selectingValuesBeyondTheSlidersChangesNothing() {
        QFETCH(AnnotationKind, kind);
        QFETCH(double, strokeWidth);
        QFETCH(double, fontSize);
        QFETCH(int, bar);
        QFETCH(QString, label);
        InspectorFixture fx;
        EditorModel &m = fx.model();
        StyleBar styleBar(m);
        ToolStyle style;
        style.strokeWidth = strokeWidth;
        style.fontSize = fontSize;
        const QUuid id = fx.addSelected(kind, style);
        // Both copies are taken after the first selection, so the comparison covers the second
        // one; the checks on strokeWidth and fontSize further down compare with the values first
        // given.
        const Annotation before = fx.annotation(id);
        const QByteArray remembered = fx.storedToolStyles();
        // Deselect and select again: every control shows the values afresh.
        m.annotationList().setSelectedID(std::nullopt);
        m.annotationList().setSelectedID(id);
        m.syncStyleFromSelection();
        QCOMPARE(fx.annotation(id), before);
        QCOMPARE(m.style().strokeWidth(), strokeWidth);
        QCOMPARE(m.style().fontSize(), fontSize);
        QCOMPARE(fx.storedToolStyles(), remembered);
        StyleSlider *s = slider(styleBar, Bar(bar));
        // The slider rests at its end, while the number beside it still tells the real value, 32
        // or 120.
        QCOMPARE(s->value(), s->maximum());
        QCOMPARE(number(styleBar, Bar(bar)), label);
    }

    // Remembered styles from an edited settings file, holding values no
    // control offers: choosing the tools shows them within the editor's
    // limits, never crashes and writes nothing.
    void storedStylesOutOfRange() {
        InspectorFixture fx;
        // Written before fx.model() is first called, since that call creates the model over these
        // settings.
        fx.storeToolStyles(QByteArray(R"({
            "text": {"color": {"r": 4, "g": -1, "b": 0.5, "a": 9}, "strokeWidth": -5, "filled": false,
                     "opacity": 7, "cornerRadius": 1e300, "fontSize": 1e300, "bold": true, "blurStrength": 14},
            "blur": {"color": {"r": 0, "g": 0, "b": 0, "a": 1}, "strokeWidth": 4, "filled": false,
                     "opacity": 1, "cornerRadius": 10, "fontSize": 30, "bold": true, "blurStrength": -1e300},
            "spotlight": {"color": {"r": 0, "g": 0, "b": 0, "a": 1}, "strokeWidth": 4, "filled": false,
                     "opacity": -3, "cornerRadius": -8, "fontSize": 30, "bold": true, "blurStrength": 14},
            "line": {"color": {"r": 0, "g": 0, "b": 0, "a": 1}, "strokeWidth": 1e18, "filled": false,
                     "opacity": 1, "cornerRadius": 10, "fontSize": 30, "bold": true, "blurStrength": 14}
        })"));
        const QByteArray stored = fx.storedToolStyles();
        EditorModel &m = fx.model();
        StyleBar bar(m);
        m.setTool(EditorTool::text);
        // 1e300 is limited to 1000 points, which is still beyond the slider, so the knob stands at
        // its end.
        QCOMPARE(number(bar, Bar::text), QStringLiteral("1000"));
        QCOMPARE(slider(bar, Bar::text)->value(), slider(bar, Bar::text)->maximum());
        m.setTool(EditorTool::blur);
        // The smallest blur strength is 2 and not 0, and the slider's position 0 stands for it.
        QCOMPARE(number(bar, Bar::redaction), QStringLiteral("2"));
        QCOMPARE(slider(bar, Bar::redaction)->value(), 0);
        m.setTool(EditorTool::spotlight);
        // An opacity of -3 and a radius of -8 both land at the lowest position.
        QCOMPARE(slider(bar, Bar::spotlight)->value(), 0);
        QCOMPARE(slider(bar, Bar::corner)->value(), 0);
        m.setTool(EditorTool::line);
        // A width of 1e18 is limited to 500, a number that still fits the label.
        QCOMPARE(number(bar, Bar::stroke), QStringLiteral("500"));
        m.setTool(EditorTool::select);
        // Going through four tools must leave the stored text exactly as it was, clamped values
        // included.
        QCOMPARE(fx.storedToolStyles(), stored);
    }

    // A drag on a selected annotation restyles it at every step and records
    // no undo step; with the select tool no tool's memory changes.
    void sliderDragRestylesTheSelection() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        StyleBar bar(m);
        bar.show();
        const QUuid id = fx.addSelected(AnnotationKind::text);
        const QByteArray remembered = fx.storedToolStyles();
        const auto undoDepth = m.history().undoStack().size();
        const QRectF box = fx.annotation(id).boundingRect();
        const int builds = bar.rebuildCount();
        QList<double> seen;
        // Notes the font size at each change of the list, so the steps in between can be checked
        // and not just the final size.
        connect(&m.annotationList(), &AnnotationList::annotationsChanged, this,
                [&] { seen << fx.annotation(id).style.fontSize; });
        StyleSlider *s = slider(bar, Bar::text);
        drag(s, s->value(), s->value() + 10);
        // The drag starts at the default of 30 and moves ten positions, one point each.
        QCOMPARE(fx.annotation(id).style.fontSize, 40.0);
        // One restyle per step that moved the value, each a new size.
        QVERIFY(seen.size() >= 8);
        // Sorted and without equal neighbours means strictly growing: no step went back, and none
        // announced a change that left the size as it was.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()) && std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        QVERIFY(fx.annotation(id).boundingRect().height() > box.height());  // the box was re-fitted
        QCOMPARE(m.history().undoStack().size(), undoDepth);
        QCOMPARE(fx.storedToolStyles(), remembered);
        QCOMPARE(number(bar, Bar::text), QStringLiteral("40"));
        QCOMPARE(bar.rebuildCount(), builds);  // values only refresh; the groups stay
        m.history().undo();                    // the restyle goes with the annotation's creation
        QVERIFY(m.annotations().isEmpty());
    }

    // With a drawing tool and nothing selected, an edit only changes that
    // tool's remembered style.
    void editsWithADrawingToolChangeItsMemory() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        fx.addSelected(AnnotationKind::arrow);
        // The arrow is in the document to show that edits made with the rectangle tool leave
        // existing annotations alone.
        const QList<Annotation> annotations = m.annotations();
        m.setTool(EditorTool::rectangle);
        StyleBar bar(m);
        bar.show();
        const QList<ColorSwatch *> swatches = bar.part(Bar::color)->findChildren<ColorSwatch *>();
        QTest::mouseClick(swatches[4], Qt::LeftButton);  // blue
        QTest::mouseClick(only<SymbolToggle>(bar.part(Bar::fill), QStringLiteral("fillToggle")), Qt::LeftButton);
        StyleSlider *corner = slider(bar, Bar::corner);
        // A click on the track moves the knob straight to that place; position 20 is a radius of
        // 20.
        QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(corner->xForPosition(20), corner->height() / 2));
        QCOMPARE(m.annotations(), annotations);
        const ToolStyle r = m.style().toolStyles().at(EditorTool::rectangle);
        QCOMPARE(r.color.hex(), QStringLiteral("#338CFA"));
        QVERIFY(r.filled);
        QCOMPARE(r.cornerRadius, 20.0);
        // The swatches found before the click still serve here, since a new colour refreshes the
        // bar and does not rebuild it.
        QVERIFY(swatches[4]->isSelected() && !swatches[0]->isSelected());
        QCOMPARE(m.style().toolStyles().at(EditorTool::arrow).color, ToolStyle::kDefaultColor);
        // ToolStyleStore saved it: a new document over the same settings sees it.
        QCOMPARE(ToolStyleStore(fx.settings()).load().at(EditorTool::rectangle).cornerRadius, 20.0);
    }

    // The colour picker writes what the user picks, alpha included, and
    // Cancel puts the colour back.
    void colorPickerWithAlpha() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        const QUuid id = fx.addSelected(AnnotationKind::ellipse);
        StyleBar bar(m);
        bar.show();
        auto *picker = only<ColorPickerButton>(bar.part(Bar::color));
        // The click returns while the dialog is open, so the test can go on to drive it.
        QTest::mouseClick(picker, Qt::LeftButton);
        QColorDialog *dialog = picker->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->testOption(QColorDialog::ShowAlphaChannel));
        // Takes effect before the dialog is accepted, so the annotation previews the colour. 10,
        // 200 and 30 are 0A, C8 and 1E in hex.
        dialog->setCurrentColor(QColor(10, 200, 30, 128));
        QCOMPARE(fx.annotation(id).style.color.hex(), QStringLiteral("#0AC81E"));
        // An alpha of 128 becomes about 0.502 as a fraction, so it is compared with a tolerance.
        QVERIFY(qAbs(fx.annotation(id).style.color.a - 128 / 255.0) < 1e-3);
        QCOMPARE(picker->shownColor().alpha(), 128);
        // Since the preview has already changed the annotation, Cancel has to restore both the old
        // colour and its full alpha.
        dialog->reject();
        QCOMPARE(fx.annotation(id).style.color.hex(), RGBAColor(ToolStyle::kDefaultColor).hex());
        QCOMPARE(fx.annotation(id).style.color.a, 1.0);
    }

    // Bold, and the selection's actions: restyles take no undo step, the
    // actions take one each.
    void boldAndSelectionActions() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        const QUuid id = fx.addSelected(AnnotationKind::counter);
        fx.addSelected(AnnotationKind::arrow);
        // Back to the counter, which lies at the bottom because the arrow was added after it. The
        // live style is synchronised by hand, as the fixture does after selecting.
        m.annotationList().setSelectedID(id);
        m.syncStyleFromSelection();
        StyleBar bar(m);
        bar.show();
        const auto depth = m.history().undoStack().size();
        QTest::mouseClick(only<SymbolToggle>(bar.part(Bar::text), QStringLiteral("boldButton")), Qt::LeftButton);
        QVERIFY(!fx.annotation(id).style.bold);
        QCOMPARE(m.history().undoStack().size(), depth);
        // The buttons come in the order they were added: duplicate, forward, backward.
        const QList<ChromeIconButton *> actions = bar.part(Bar::selectionActions)->findChildren<ChromeIconButton *>();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->toolTip(), QStringLiteral("Duplicate (Ctrl+D)"));
        QTest::mouseClick(actions[1], Qt::LeftButton);  // bring forward: the counter goes on top
        QCOMPARE(m.annotations().last().id, id);
        QTest::mouseClick(actions[2], Qt::LeftButton);  // and back
        QCOMPARE(m.annotations().first().id, id);
        QTest::mouseClick(actions[0], Qt::LeftButton);
        QCOMPARE(m.annotations().size(), 3);
        QCOMPARE(m.annotations().last().kind, AnnotationKind::counter);
        // A duplicated counter takes the next number and not a copy of the old one. The original
        // is first in the list, as it was just sent back, and the copy is last.
        QCOMPARE(m.annotations().last().number, m.annotations().first().number + 1);
        // Forward, backward and duplicate make three steps; the change of bold before them made
        // none.
        QCOMPARE(m.history().undoStack().size(), depth + 3);
    }

    // The crop group: the pending size, Reset, Cancel and Apply.
    void cropGroup() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        StyleBar bar(m);
        bar.show();
        m.setTool(EditorTool::crop);
        QCOMPARE(bar.sections(), QList<Bar>{Bar::crop});
        QLabel *size = only<QLabel>(bar.part(Bar::crop), QStringLiteral("cropSize"));
        // Choosing the tool starts with a pending crop of the whole picture, which the fixture
        // makes 800 by 600.
        QCOMPARE(size->text(), QStringLiteral("800 \u00D7 600"));
        m.crop().setPendingCrop(QRectF(10, 10, 640.4, 479.5));
        // The size is rounded to whole pixels: 640.4 shows as 640, and 479.5 goes up to 480.
        QCOMPARE(size->text(), QStringLiteral("640 \u00D7 480"));
        m.crop().setPendingCrop(std::nullopt);
        QVERIFY(size->isHidden());
        auto buttons = bar.part(Bar::crop)->findChildren<ChromeActionButton *>();
        QCOMPARE(buttons.size(), 2);
        m.crop().setPendingCrop(QRectF(10, 10, 300, 200));
        QTest::mouseClick(buttons[1], Qt::LeftButton);  // Apply
        // Apply turns the pending rectangle into the document's crop and returns to the select
        // tool, which takes the crop group away.
        QCOMPARE(m.crop().cropRect(), std::optional<QRectF>(QRectF(10, 10, 300, 200)));
        QCOMPARE(m.tool(), EditorTool::select);
        QVERIFY(bar.sections().isEmpty());
        m.setTool(EditorTool::crop);
        QTest::mouseClick(only<PlainTextButton>(bar.part(Bar::crop)), Qt::LeftButton);  // Reset
        QVERIFY(!m.crop().cropRect());
        // Reset removes the applied crop and spreads the pending one over the whole picture again,
        // while the crop tool stays active.
        QCOMPARE(m.crop().pendingCrop(), std::optional<QRectF>(m.imageRect()));
        m.crop().setPendingCrop(QRectF(0, 0, 100, 100));
        // The buttons are looked up again, because the group was taken down and rebuilt since
        // `buttons` was filled. Cancel drops the pending rectangle, so no crop is applied.
        QTest::mouseClick(bar.part(Bar::crop)->findChildren<ChromeActionButton *>()[0], Qt::LeftButton);  // Cancel
        QVERIFY(!m.crop().cropRect());
        QCOMPARE(m.tool(), EditorTool::select);
    }

    // The eyedropper group hides its hex label until a colour has been sampled, then shows the
    // colour and the point it came from.
    void eyedropperGroup() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        StyleBar bar(m);
        bar.show();
        m.setTool(EditorTool::eyedropper);
        StylePart *p = bar.part(Bar::eyedropper);
        QVERIFY(only<QLabel>(p, QStringLiteral("sampleHex"))->isHidden());
        // The point lies in the blue block the fixture paints from (100, 200), 300 wide and 120
        // high; its colour 30, 120, 200 is 1E78C8. The label drops the fraction, so 150.7 reads
        // 150 and not 151.
        m.eyedropper().sampleColor(QPointF(150.7, 250.2));
        QCOMPARE(only<QLabel>(p, QStringLiteral("sampleHex"))->text(), QStringLiteral("#1E78C8"));
        QCOMPARE(only<QLabel>(p, QStringLiteral("samplePoint"))->text(), QStringLiteral("x 150  y 250"));
    }

    // The bar's place follows its content: as wide as the groups it shows,
    // centred, and hidden with the select tool and no selection.
    void slotFollowsTheContent() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        m.setTool(EditorTool::rectangle);
        Mat mat(m);
        mat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mat));
        // Waits for the slot to come to rest, so that the width read next is the final one for the
        // rectangle tool.
        QTRY_COMPARE(mat.slot->pos().y(), 12);
        const int wide = mat.slot->width();
        m.setTool(EditorTool::blur);
        // Blur shows a single group where the rectangle tool shows several, so the slot has to
        // shrink.
        QTRY_VERIFY(mat.slot->width() < wide);
        QTRY_COMPARE(mat.slot->width(), mat.slot->sizeHint().width());
        // Whole-number division, as in the slot's own placing; with an odd remainder the left
        // margin is the smaller one.
        QCOMPARE(mat.slot->x(), (mat.width() - mat.slot->width()) / 2);
        m.setTool(EditorTool::select);
        QTRY_VERIFY(mat.slot->isHidden());
    }

    // Pictures of the bar over the mat, to look at.
    void pictures_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("rectangle") << "rectangle";
        QTest::newRow("text") << "text";
        QTest::newRow("blur") << "blur";
        QTest::newRow("crop") << "crop";
        QTest::newRow("eyedropper") << "eyedropper";
        QTest::newRow("spotlight") << "spotlight";
    }
    // Brings the model into the state named by the row, builds the mat over it and saves what it
    // shows. The first three names select an annotation, so their pictures include the selection's
    // actions; the others just set a tool.
    void pictures() {
        QFETCH(QString, name);
        InspectorFixture fx;
        EditorModel &m = fx.model();
        if (name == QLatin1String("rectangle")) {
            ToolStyle s;
            s.filled = true;
            fx.addSelected(AnnotationKind::rectangle, s);
        } else if (name == QLatin1String("text")) {
            fx.addSelected(AnnotationKind::text);
        } else if (name == QLatin1String("blur")) {
            fx.addSelected(AnnotationKind::blur);
        } else if (name == QLatin1String("crop")) {
            m.setTool(EditorTool::crop);
        } else if (name == QLatin1String("eyedropper")) {
            m.setTool(EditorTool::eyedropper);
            // Without a sample the group would hide its hex label, and the picture would miss it.
            m.eyedropper().sampleColor(QPointF(150, 250));
        } else {
            m.setTool(EditorTool::spotlight);
        }
        Mat mat(m);
        mat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mat));
        QTRY_VERIFY(mat.slot->isShowing());
        QTRY_COMPARE(mat.slot->pos().y(), 12);
        // The fade is over when the effect is gone or has reached full opacity; a picture taken
        // before that would show a half-transparent bar.
        QTRY_VERIFY(mat.slot->graphicsEffect() == nullptr ||
                    qobject_cast<QGraphicsOpacityEffect *>(mat.slot->graphicsEffect())->opacity() == 1.0);
        // A slot narrower than the bar's size hint would cut off its controls in the picture.
        QVERIFY(mat.slot->width() >= mat.bar->sizeHint().width());
        QVERIFY(mat.grab().save(EditorFixture::screenPath(QStringLiteral("style-bar-%1.png").arg(name))));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestStyleBar)
#include "tst_style_bar.moc"
