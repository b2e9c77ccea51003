// The properties inspector over a real document: its sections per kind, the
// empty state and the tabs, every menu, switch and swatch writing the model,
// the palette popup, the arrange operations, and pictures.

#include "InspectorFixture.h"
#include "testing/AnnotationMetaType.h"

#include "editor/inspector/ArrangeSection.h"
#include "editor/inspector/ColorRows.h"
#include "editor/inspector/EditorInspectorParts.h"
#include "editor/inspector/InspectorKit.h"
#include "editor/inspector/PropertiesPanel.h"
#include "editor/inspector/ShadowSection.h"
#include "editor/inspector/StyleBar.h"
#include "editor/model/EditorFont.h"
#include "editor/window/ColorSwatch.h"
#include "editor/window/EditorUI.h"
#include "editor/window/EditorView.h"
#include "editor/window/StyleBarSlot.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>

using Panel = StyleRules::PanelSection;
using Tab = PropertiesPanel::Tab;

namespace {

// Finds the one descendant of type T under root, at whatever depth; a null name accepts any object
// name. None and several both give nullptr, so a control that appears twice fails a test just as a
// missing one does. Root itself must not be null, so ask only for sections that are showing.
template <typename T>
T *onlyChild(QWidget *root, const QString &name = QString()) {
    const QList<T *> found = root->findChildren<T *>(name);
    return found.size() == 1 ? found.first() : nullptr;
}

// Reads a menu from top to bottom as one list. A separator becomes "---", so a single comparison
// pins the grouping as well as the order of the items.
QStringList titles(QMenu *menu) {
    QStringList out;
    for (QAction *a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

// Opens a value menu as a click on it would and chooses an item.
void choose(MenuField *field, const QString &item) {
    // The click comes before field->menu() is read, so the items are those of the menu as opened.
    // A failed QVERIFY or QFAIL in here returns from this helper alone: the test is marked as
    // failed, but the caller's next lines still run.
    QTest::mouseClick(field, Qt::LeftButton);
    QMenu *menu = field->menu();
    QVERIFY(menu && menu->isVisible());
    for (QAction *a : menu->actions()) {
        if (a->text() == item) {
            // trigger() runs the item's handler without a mouse event and does not dismiss the
            // popup, so it is closed by hand; the next choose() then starts from a closed menu.
            a->trigger();
            menu->close();
            return;
        }
    }
    // Reached when no item carries the text. The message lists what the menu did offer, which
    // tells a renamed item from a wrong menu.
    QFAIL(qPrintable("no item " + item + " in " + titles(menu).join(QLatin1Char(','))));
}

// Titles come in the order of parts(). A part that is not an InspectorSection is passed over, so
// an index into this list need not match an index into parts().
QStringList sectionTitles(const PropertiesPanel &panel) {
    QStringList out;
    for (StylePart *p : panel.parts()) {
        if (auto *s = qobject_cast<InspectorSection *>(p)) out << s->title();
    }
    return out;
}

}  // namespace

// Each test makes its own InspectorFixture with a private settings file, so styles remembered in
// one test cannot reach the next. The fixture is declared before the panel because the panel works
// on fx.model() and must be destroyed first. The tests go both ways: they click controls and read
// the model, or change the model and read the labels.
class TestPropertiesPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The Style tab's sections for every kind selected, by their titles.
    void sectionsPerKind_data() {
        // The enum can be a column because AnnotationMetaType.h is included; sectionsPerKind()
        // fetches the three columns by these names.
        QTest::addColumn<AnnotationKind>("kind");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QStringList>("sections");
        using K = AnnotationKind;
        const QStringList plain{"Stroke", "Weight", "Shadow", "Quick actions"};
        // These four kinds share one list and have no Fill section. newRow() copies its name, so
        // the temporary behind qPrintable() may go at the end of the statement.
        for (K k : {K::arrow, K::line, K::pen, K::highlighter}) {
            QTest::newRow(qPrintable(AnnotationKinds::rawValue(k))) << k << false << plain;
        }
        QTest::newRow("rectangle") << K::rectangle << false
                                   << QStringList{"Stroke", "Weight", "Fill", "Shadow", "Quick actions"};
        // With filled set, Background appears directly after Fill; the unfilled rectangle above
        // has no such entry.
        QTest::newRow("filled ellipse") << K::ellipse << true << QStringList{"Stroke",     "Weight", "Fill",
                                                                             "Background", "Shadow", "Quick actions"};
        QTest::newRow("spotlight") << K::spotlight << false
                                   << QStringList{"Stroke", "Weight", "Fill", "Shadow", "Quick actions"};
        // Text is also given filled = true, yet expects no Background: its own "Text background"
        // section stands there instead, whatever the flag says.
        QTest::newRow("text") << K::text << true
                              << QStringList{"Text", "Type", "Padding", "Text background", "Shadow", "Quick actions"};
        QTest::newRow("counter") << K::counter << false << QStringList{"Stroke", "Shadow", "Quick actions"};
        // A redaction has a single section, without even the shadow or the quick actions.
        QTest::newRow("blur") << K::blur << false << QStringList{"Redaction"};
        QTest::newRow("pixelate") << K::pixelate << false << QStringList{"Redaction"};
    }
    // Runs once for each row above and checks the titles first, then the details that depend on
    // the kind.
    void sectionsPerKind() {
        QFETCH(AnnotationKind, kind);
        QFETCH(bool, filled);
        QFETCH(QStringList, sections);
        InspectorFixture fx;
        // The panel exists before anything is selected, so the sections below result from its
        // reaction to the model and not from its construction.
        PropertiesPanel panel(fx.model(), {});
        ToolStyle s;
        s.filled = filled;
        fx.addSelected(kind, s);
        QCOMPARE(sectionTitles(panel), sections);
        if (AnnotationKinds::isRedaction(kind)) {
            auto *row = onlyChild<PropertyRow>(panel.part(Panel::redaction));
            // findChild returns the first label of the row, its caption, which differs between the
            // two redaction kinds.
            QCOMPARE(row->findChild<QLabel *>()->text(),
                     kind == AnnotationKind::blur ? QStringLiteral("Blur") : QStringLiteral("Pixels"));
            // The style was left at its defaults apart from filled, so 14 is the default
            // blurStrength as the menu shows it.
            QCOMPARE(row->menuField()->label(), QStringLiteral("14"));
        }
        // Only rectangles get the Corner row.
        if (StylePart *fill = panel.part(Panel::fill)) {
            // part() gives null for a section that is not showing, so kinds without Fill skip this
            // check. An ellipse has the section but no row in it.
            QCOMPARE(fill->findChildren<PropertyRow *>().size(), kind == AnnotationKind::rectangle ? 1 : 0);
        }
    }

    // No active kind: both tabs show the empty state; the strip still switches.
    // A drawing tool with nothing selected: the Arrange tab is dimmed and inert.
    void emptyStateAndTabs() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        PropertiesPanel panel(m, {});
        panel.show();
        // The select tool with no selection leaves the panel without a kind to show, which is what
        // brings up the empty state.
        m.setTool(EditorTool::select);
        QVERIFY(panel.showsEmptyState());
        QTest::mouseClick(panel.tabButton(Tab::arrange), Qt::LeftButton);
        QCOMPARE(panel.tab(), Tab::arrange);
        QVERIFY(panel.showsEmptyState());
        // value(0) yields null for an empty list where operator[] would assert, so a panel without
        // parts fails at the QVERIFY below.
        auto *empty = qobject_cast<EmptyState *>(panel.parts().value(0));
        QVERIFY(empty);
        QCOMPARE(empty->findChildren<QLabel *>().first()->text(), QStringLiteral("Nothing selected"));

        // A drawing tool supplies a kind by itself, so the empty state gives way to the Arrange
        // tab chosen above, although there is nothing to arrange.
        m.setTool(EditorTool::rectangle);
        QVERIFY(panel.showsArrange());
        auto *arrange = qobject_cast<ArrangeSection *>(panel.parts().value(0));
        QVERIFY(arrange && !arrange->isEnabled());
        QCOMPARE(arrange->drawnOpacity(), 0.4);
        // Disabling a widget disables its children too, so the click on Duplicate must not reach
        // its handler and the document stays empty.
        QTest::mouseClick(arrange->button(QStringLiteral("Duplicate")), Qt::LeftButton);
        QVERIFY(m.annotations().isEmpty());
        QVERIFY(arrange->button(QStringLiteral("Delete"))->isDestructive());

        // The tab survives a change of tool and selection.
        fx.addSelected(AnnotationKind::line);
        QVERIFY(panel.showsArrange());
        // Looked up again because a change of tool or selection may replace the parts, which would
        // leave the earlier pointer dangling.
        arrange = qobject_cast<ArrangeSection *>(panel.parts().value(0));
        QVERIFY(arrange->isEnabled());
        QCOMPARE(arrange->drawnOpacity(), 1.0);
        QTest::mouseClick(panel.tabButton(Tab::style), Qt::LeftButton);
        QCOMPARE(sectionTitles(panel).first(), QStringLiteral("Stroke"));
    }

    // Arrange operations each take one undo step; Forward on the top-most
    // and Backward on the bottom-most change nothing.
    void arrangeOperations() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        PropertiesPanel panel(m, {});
        panel.show();
        // New annotations go to the end of the list, and the end is the top of the stack: the
        // arrow lies over the rectangle and stays selected.
        const QUuid first = fx.addSelected(AnnotationKind::rectangle);
        const QUuid second = fx.addSelected(AnnotationKind::arrow);
        panel.setTab(Tab::arrange);
        // Asks for the section anew at every use, so no pointer is held across an operation that
        // may rebuild the parts.
        auto arrange = [&] { return qobject_cast<ArrangeSection *>(panel.parts().value(0)); };
        // Measured after both annotations were added, so the counts below are those of the arrange
        // operations alone.
        const auto depth = m.history().undoStack().size();
        // The arrow is already on top. Recording a step here would give the user an undo that
        // visibly does nothing.
        QTest::mouseClick(arrange()->button(QStringLiteral("Forward")), Qt::LeftButton);
        QCOMPARE(m.history().undoStack().size(), depth);
        // One step down in a list of two puts the arrow first, at the bottom; the same click again
        // then has nowhere to go and keeps the depth at depth + 1.
        QTest::mouseClick(arrange()->button(QStringLiteral("Backward")), Qt::LeftButton);
        QCOMPARE(m.annotations().first().id, second);
        QCOMPARE(m.history().undoStack().size(), depth + 1);
        QTest::mouseClick(arrange()->button(QStringLiteral("Backward")), Qt::LeftButton);
        QCOMPARE(m.history().undoStack().size(), depth + 1);
        QTest::mouseClick(arrange()->button(QStringLiteral("Duplicate")), Qt::LeftButton);
        QCOMPARE(m.annotations().size(), 3);
        QTest::mouseClick(arrange()->button(QStringLiteral("Delete")), Qt::LeftButton);
        QCOMPARE(m.annotations().size(), 2);
        // The three steps are the one Backward that moved something, Duplicate and Delete. The two
        // clicks without effect left no trace.
        QCOMPARE(m.history().undoStack().size(), depth + 3);
        // Delete clears the selection along with the annotation, so no id is left that points at a
        // removed one.
        QVERIFY(!m.selectedID());
        QVERIFY(panel.showsEmptyState());   // select tool, nothing selected
        QCoreApplication::processEvents();  // the old rows are deleted later
        Q_UNUSED(first);
    }

    // The colour row: the hex digits, the opacity labels (truncated), the
    // palette opening and closing, a swatch choosing and closing it.
    void colorRowAndPalette() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        PropertiesPanel panel(m, {});
        panel.show();
        // The palette is a popup over this window, so the window has to be on screen before it is
        // opened.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        ToolStyle s;
        s.opacity = 0.4;
        const QUuid id = fx.addSelected(AnnotationKind::pen, s);
        // The row is fetched once and used to the end: a change of value refreshes it in place and
        // does not replace it.
        auto *row = onlyChild<HexRow>(panel.part(Panel::color));
        // The default stroke colour, shown without the leading "#" that hex() puts there.
        QCOMPARE(row->hexText(), QStringLiteral("FA3B30"));
        QCOMPARE(row->opacityMenu()->label(), QStringLiteral("40%"));
        // 0.29 * 100 comes out as 28.999999999999996 in a double, so truncating gives 28 where
        // rounding would give 29. The change is made on the model, so this also checks that the
        // label follows it.
        m.style().setOpacity(0.29);
        QCOMPARE(row->opacityMenu()->label(), QStringLiteral("28%"));
        choose(row->opacityMenu(), QStringLiteral("75%"));
        QCOMPARE(fx.annotation(id).style.opacity, 0.75);

        // The colour button toggles: the first click opens the palette, the second closes it, and
        // the third opens it again for the swatches below.
        QTest::mouseClick(row->colorButton(), Qt::LeftButton);
        QVERIFY(row->showsStrokePalette());
        QTest::mouseClick(row->colorButton(), Qt::LeftButton);
        QVERIFY(!row->showsStrokePalette());
        QTest::mouseClick(row->colorButton(), Qt::LeftButton);
        StrokePalette *palette = row->palette();
        QVERIFY(palette && palette->isVisible());
        QCOMPARE(palette->swatches().size(), 8);
        // Swatch 0 is the palette's red, the default colour this annotation was drawn with, so it
        // starts out ringed.
        QVERIFY(palette->swatches()[0]->isSelected());
        const auto depth = m.history().undoStack().size();
        QTest::mouseClick(palette->swatches()[3], Qt::LeftButton);  // green
        // Waits, since the palette need not be closed yet when the click returns.
        QTRY_VERIFY(!row->showsStrokePalette());
        QCOMPARE(fx.annotation(id).style.color.hex(), QStringLiteral("#4DC75C"));
        QCOMPARE(row->hexText(), QStringLiteral("4DC75C"));
        // Restyling a selected annotation records no undo step of its own, however it is chosen.
        QCOMPARE(m.history().undoStack().size(), depth);
    }

    // Weight: the label and capsule follow the width; a menu choice writes
    // the model and the selection. With nothing selected only the current
    // tool's memory changes.
    void weightRow() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        PropertiesPanel panel(m, {});
        panel.show();
        ToolStyle s;
        // 18 is not among the widths the menu offers, so the label has to come from the style and
        // not from a menu item.
        s.strokeWidth = 18;
        const QUuid id = fx.addSelected(AnnotationKind::ellipse, s);
        auto *row = onlyChild<WeightRow>(panel.part(Panel::weight));
        QCOMPARE(row->weightMenu()->label(), QStringLiteral("18 pt"));
        // The capsule does not grow in step with the width: it is 6 high for 18 pt and 7 for 32
        // pt, further down.
        QCOMPARE(row->capsuleHeight(), 6.0);
        QTest::mouseClick(row->weightMenu(), Qt::LeftButton);
        QCOMPARE(titles(row->weightMenu()->menu()),
                 (QStringList{"1 pt", "2 pt", "3 pt", "4 pt", "6 pt", "8 pt", "12 pt", "16 pt", "24 pt", "32 pt"}));
        // Closed first because choose() clicks the field itself and expects that click to open the
        // menu.
        row->weightMenu()->menu()->close();
        choose(row->weightMenu(), QStringLiteral("32 pt"));
        QCOMPARE(fx.annotation(id).style.strokeWidth, 32.0);
        QCOMPARE(row->capsuleHeight(), 7.0);

        // Rectangle tool, nothing selected: Corner 20 changes its memory only.
        const QList<Annotation> before = m.annotations();
        // The ellipse stays in the document while the rectangle tool is active, so the comparison
        // with `before` would show an edit that leaked into it.
        m.setTool(EditorTool::rectangle);
        // Corner is the one PropertyRow in a rectangle's Fill section, which is why it can be
        // found by type alone.
        auto *corner = onlyChild<PropertyRow>(panel.part(Panel::fill));
        choose(corner->menuField(), QStringLiteral("20 pt"));
        QCOMPARE(m.style().toolStyles().at(EditorTool::rectangle).cornerRadius, 20.0);
        QCOMPARE(m.annotations(), before);
        QCOMPARE(corner->menuField()->label(), QStringLiteral("20 pt"));
    }

    // A change of tool keeps the parts both tools show, brought up to date
    // with the new tool's style, and makes only the others; going back makes
    // none of the first tool's parts again.
    void toolChangesKeepTheSharedParts() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        PropertiesPanel panel(m, {});
        panel.show();
        m.setTool(EditorTool::arrow);
        // Keeps the part pointers themselves. The checks below compare addresses, which tells a
        // part that was kept from one that was made again with the same title.
        const QList<StylePart *> arrowParts = panel.parts();
        auto *weight = onlyChild<WeightRow>(panel.part(Panel::weight));
        // Gives the arrow tool a weight the rectangle tool does not have; otherwise a kept row
        // that was never refreshed would pass unnoticed.
        choose(weight->weightMenu(), QStringLiteral("32 pt"));

        m.setTool(EditorTool::rectangle);
        QCOMPARE(sectionTitles(panel), (QStringList{"Stroke", "Weight", "Fill", "Shadow", "Quick actions"}));
        for (Panel kept : {Panel::color, Panel::weight, Panel::shadow, Panel::quickActions}) {
            QVERIFY(arrowParts.contains(panel.part(kept)));
        }
        // The kept row shows the rectangle tool's weight, as a panel made for
        // it does.
        PropertiesPanel fresh(m, {});
        // Comparing with a newly built panel keeps the rectangle tool's default weight out of this
        // test. The next line makes sure that the label really moved away from the arrow's 32 pt.
        QCOMPARE(weight->weightMenu()->label(), onlyChild<WeightRow>(fresh.part(Panel::weight))->weightMenu()->label());
        QVERIFY(weight->weightMenu()->label() != QStringLiteral("32 pt"));
        // A QPointer turns null when its object is destroyed, so it can tell below whether the
        // dropped Fill section was really deleted.
        QPointer<StylePart> fill = panel.part(Panel::fill);

        m.setTool(EditorTool::arrow);
        // Same pointers in the same order, so none of the arrow's parts was rebuilt on the way
        // back.
        QCOMPARE(panel.parts(), arrowParts);
        QCOMPARE(weight->weightMenu()->label(), QStringLiteral("32 pt"));
        // The deletion may wait for the event loop, which QTRY_VERIFY keeps running until the
        // pointer clears.
        QTRY_VERIFY(!fill);

        // A part made from the kind is made again for a kind it differs for.
        m.setTool(EditorTool::text);
        QCOMPARE(sectionTitles(panel).first(), QStringLiteral("Text"));
        // contains() compares addresses without following them, so it does not matter if the
        // arrow's colour part has been deleted by now.
        QVERIFY(!arrowParts.contains(panel.part(Panel::color)));
        QVERIFY(arrowParts.contains(panel.part(Panel::shadow)));
    }

    // Type, Padding and Text background of a text annotation.
    void textSections() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        PropertiesPanel panel(m, {});
        panel.show();
        const QUuid id = fx.addSelected(AnnotationKind::text);
        // Compared again in the last line: font, size, bold, padding and background together must
        // add no undo step.
        const auto depth = m.history().undoStack().size();
        // Found by object name because the Type section holds more than one menu; the size row has
        // its own.
        auto *fontMenu = panel.part(Panel::type)->findChild<MenuField *>(QStringLiteral("fontMenu"));
        QCOMPARE(fontMenu->label(), QStringLiteral("System"));
        QTest::mouseClick(fontMenu, Qt::LeftButton);
        QStringList labels;
        for (const EditorFont::Choice &c : EditorFont::choices()) labels << c.label;
        QCOMPARE(titles(fontMenu->menu()), labels);
        fontMenu->menu()->close();
        // Needs at least four choices. The label is what the menu shows, while the name is what
        // the style stores, so the two are checked separately.
        const EditorFont::Choice serif = EditorFont::choices()[3];
        choose(fontMenu, serif.label);
        QCOMPARE(fx.annotation(id).style.fontName, std::optional<QString>(serif.name));
        QCOMPARE(fontMenu->label(), serif.label);
        // "System" stands for no font name at all: choosing it clears the optional instead of
        // storing a name.
        choose(fontMenu, QStringLiteral("System"));
        QVERIFY(!fx.annotation(id).style.fontName);

        // Taken before the size changes, to show that the box is fitted again to the larger text
        // and does not keep its old width.
        const QRectF box = fx.annotation(id).boundingRect();
        auto *size = panel.part(Panel::type)->findChild<PropertyRow *>();
        choose(size->menuField(), QStringLiteral("56 pt"));
        QCOMPARE(m.style().fontSize(), 56.0);
        QCOMPARE(fx.annotation(id).style.fontSize, 56.0);
        QVERIFY(fx.annotation(id).boundingRect().width() > box.width());
        QTest::mouseClick(panel.part(Panel::type)->findChild<InspectorSwitch *>(QStringLiteral("boldSwitch")),
                          Qt::LeftButton);
        // Bold is on in a default style, so a single click turns it off.
        QVERIFY(!fx.annotation(id).style.bold);

        auto *padding = onlyChild<MenuField>(panel.part(Panel::padding));
        // "Auto" means that no padding is stored, which is not the same as a stored padding of 0.
        QCOMPARE(padding->label(), QStringLiteral("Auto"));
        choose(padding, QStringLiteral("12 pt"));
        QCOMPARE(fx.annotation(id).style.textPadding, std::optional<double>(12));
        QCOMPARE(padding->label(), QStringLiteral("12 pt"));
        choose(padding, QStringLiteral("Auto"));
        QVERIFY(!fx.annotation(id).style.textPadding);

        auto *background = onlyChild<MenuField>(panel.part(Panel::textBackground));
        auto *field = onlyChild<ColorField>(panel.part(Panel::textBackground));
        // The section tells its state twice: the menu says only On or Off, and the field beside it
        // gives the colour's digits, or "None".
        QCOMPARE(background->label(), QStringLiteral("Off"));
        QCOMPARE(field->text(), QStringLiteral("None"));
        QTest::mouseClick(background, Qt::LeftButton);
        QCOMPARE(titles(background->menu()),
                 (QStringList{"None", "---", "Red", "Orange", "Yellow", "Green", "Blue", "Purple", "White", "Black"}));
        background->menu()->close();
        choose(background, QStringLiteral("Black"));
        QCOMPARE(background->label(), QStringLiteral("On"));
        QCOMPARE(field->text(), QStringLiteral("000000"));
        QCOMPARE(fx.annotation(id).style.textBackground->hex(), QStringLiteral("#000000"));
        QCOMPARE(m.history().undoStack().size(), depth);
    }

    // Fill shape brings in Background, whose field shows the stroke colour
    // until a colour of its own is chosen.
    void fillAndBackground() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        PropertiesPanel panel(m, {});
        panel.show();
        const QUuid id = fx.addSelected(AnnotationKind::ellipse);
        // A default style is not filled, so Background must be missing at the start.
        QVERIFY(!panel.part(Panel::background));
        QTest::mouseClick(panel.part(Panel::fill)->findChild<InspectorSwitch *>(QStringLiteral("fillSwitch")),
                          Qt::LeftButton);
        QVERIFY(fx.annotation(id).style.filled);
        // Fetched after the click, since the section does not exist until the shape is filled. It
        // stays valid through the choices below, which change values and not the set of sections.
        StylePart *background = panel.part(Panel::background);
        QVERIFY(background);
        // No fill colour is stored yet, so the field shows the stroke colour and the menu says
        // "Auto".
        QCOMPARE(onlyChild<ColorField>(background)->text(), QStringLiteral("FA3B30"));
        QCOMPARE(onlyChild<MenuField>(background)->label(), QStringLiteral("Auto"));
        choose(onlyChild<MenuField>(background), QStringLiteral("Blue"));
        QCOMPARE(onlyChild<MenuField>(background)->label(), QStringLiteral("Set"));
        QCOMPARE(onlyChild<ColorField>(background)->text(), QStringLiteral("338CFA"));
        QCOMPARE(fx.annotation(id).style.fill->hex(), QStringLiteral("#338CFA"));
        // Clears the stored fill, so the background follows the stroke again and does not keep a
        // copy of its present colour.
        choose(onlyChild<MenuField>(background), QStringLiteral("Match stroke"));
        QVERIFY(!fx.annotation(id).style.fill);
        QTest::mouseClick(panel.part(Panel::fill)->findChild<InspectorSwitch *>(QStringLiteral("fillSwitch")),
                          Qt::LeftButton);
        QVERIFY(!panel.part(Panel::background));
        QCoreApplication::processEvents();
    }

    // The shadow switch writes the default shadow and shows its values; the
    // menus change one field each; off hides them and stores none.
    void shadowSection() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        PropertiesPanel panel(m, {});
        panel.show();
        const QUuid id = fx.addSelected(AnnotationKind::arrow);
        auto *shadow = qobject_cast<ShadowSection *>(panel.part(Panel::shadow));
        QVERIFY(!shadow->showsValues());
        QTest::mouseClick(shadow->toggle(), Qt::LeftButton);
        // Expects the whole default shadow in the annotation; the labels that follow spell out its
        // values one by one.
        QCOMPARE(fx.annotation(id).style.shadow, std::optional<ShadowStyle>(StyleRules::defaultShadow()));
        QVERIFY(shadow->showsValues());
        QCOMPARE(shadow->opacityMenu()->label(), QStringLiteral("25%"));
        QCOMPARE(shadow->xMenu()->label(), QStringLiteral("0 X"));
        QCOMPARE(shadow->yMenu()->label(), QStringLiteral("12 Y"));
        QCOMPARE(shadow->blurMenu()->label(), QStringLiteral("32 Blur"));
        QCOMPARE(shadow->colorField()->text(), QStringLiteral("000000"));
        QTest::mouseClick(shadow->xMenu(), Qt::LeftButton);
        QCOMPARE(titles(shadow->xMenu()->menu()), (QStringList{"-24", "-12", "0", "12", "24"}));
        shadow->xMenu()->menu()->close();
        choose(shadow->xMenu(), QStringLiteral("-12"));
        choose(shadow->blurMenu(), QStringLiteral("56"));
        choose(shadow->opacityMenu(), QStringLiteral("60%"));
        // The annotation must have a shadow here, as the optional is dereferenced. y was not
        // touched and still has its default 12, so the other menus wrote their own fields and
        // nothing else.
        const ShadowStyle s = *fx.annotation(id).style.shadow;
        QCOMPARE(s.x, -12.0);
        QCOMPARE(s.blur, 56.0);
        QCOMPARE(s.opacity, 0.6);
        QCOMPARE(s.y, 12.0);
        QCOMPARE(shadow->xMenu()->label(), QStringLiteral("-12 X"));
        QTest::mouseClick(shadow->toggle(), Qt::LeftButton);
        QVERIFY(!fx.annotation(id).style.shadow);
        QVERIFY(!shadow->showsValues());
        // Without a shadow a number menu leaves it unset.
        shadow->yMenu()->items()[2].action();
        QVERIFY(!m.style().shadow());
    }

    // A remembered style from an edited settings file reads within the
    // editor's limits and is not written back.
    void storedStylesOutOfRange() {
        InspectorFixture fx;
        // Stored before the first call of fx.model(), which creates the model over these settings.
        fx.storeToolStyles(QByteArray(R"({"text": {"color": {"r": 4, "g": -1, "b": 0.5, "a": 9}, "strokeWidth": 1e300,
            "filled": false, "opacity": -2, "cornerRadius": 10, "fontSize": 1e300, "bold": true, "blurStrength": 14,
            "textPadding": -5, "fontName": "No Such Font",
            "shadow": {"color": {"r": 0, "g": 0, "b": 0, "a": 1}, "opacity": 1e9, "x": 1e12, "y": -3.7, "blur": -1}}})"));
        const QByteArray stored = fx.storedToolStyles();
        EditorModel &m = fx.model();
        PropertiesPanel panel(m, {});
        m.setTool(EditorTool::text);
        // Channels are clamped to 0..1 before they become digits: r 4 gives FF, g -1 gives 00, and
        // b 0.5 is 127.5 of 255, rounded up to 80.
        QCOMPARE(onlyChild<HexRow>(panel.part(Panel::color))->hexText(), QStringLiteral("FF0080"));
        QCOMPARE(onlyChild<HexRow>(panel.part(Panel::color))->opacityMenu()->label(), QStringLiteral("0%"));
        QCOMPARE(panel.part(Panel::type)->findChild<PropertyRow *>()->menuField()->label(), QStringLiteral("1000 pt"));
        // A font name that is not offered shows as "System".
        QCOMPARE(panel.part(Panel::type)->findChild<MenuField *>(QStringLiteral("fontMenu"))->label(),
                 QStringLiteral("System"));
        // -5 is clamped to 0 but still counts as set, so the label is "0 pt" and not "Auto".
        QCOMPARE(onlyChild<MenuField>(panel.part(Panel::padding))->label(), QStringLiteral("0 pt"));
        auto *shadow = qobject_cast<ShadowSection *>(panel.part(Panel::shadow));
        QCOMPARE(shadow->opacityMenu()->label(), QStringLiteral("100%"));
        QCOMPARE(shadow->xMenu()->label(), QStringLiteral("10000 X"));
        // -3.7 loses its fraction towards zero and shows -3; rounding would give -4.
        QCOMPARE(shadow->yMenu()->label(), QStringLiteral("-3 Y"));
        QCOMPARE(shadow->blurMenu()->label(), QStringLiteral("0 Blur"));
        m.setTool(EditorTool::select);
        // Byte for byte the same text: neither showing the clamped values nor leaving the tool may
        // save them over the stored ones.
        QCOMPARE(fx.storedToolStyles(), stored);
    }

    // The quick actions run the host's actions.
    void quickActions() {
        InspectorFixture fx;
        QStringList ran;
        EditorActions actions;
        // The callbacks hold `ran` by reference, so it is declared before them and before the
        // panel that gets a copy or reference of the actions to run.
        actions.onCopy = [&] { ran << "copy"; };
        actions.onSave = [&] { ran << "save"; };
        actions.onUpload = [&] { ran << "upload"; };
        PropertiesPanel panel(fx.model(), actions);
        panel.show();
        // findChildren lists siblings in the order they were added, so the loop below clicks Copy,
        // Save and Upload in turn, and `ran` checks that each is wired to its own action.
        const QList<PanelButton *> buttons = panel.part(Panel::quickActions)->findChildren<PanelButton *>();
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons[2]->text(), QStringLiteral("Upload & share"));
        for (PanelButton *b : buttons) QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(ran, (QStringList{"copy", "save", "upload"}));
    }

    // In the editor window: the bar takes the canvas's top edge and the
    // inspector the right-hand column, both over the window's document.
    void insideTheEditorWindow() {
        InspectorFixture fx;
        EditorModel &m = fx.model();
        // editorInspectorParts() supplies the window with its inspector and style bar; the casts
        // below check that the real ones were put in.
        EditorView view(m, {}, editorInspectorParts());
        view.resize(1440, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *panel = qobject_cast<PropertiesPanel *>(view.propertiesPanel());
        QVERIFY(panel);
        QCOMPARE(panel->width(), PropertiesPanel::kWidth);
        QVERIFY(qobject_cast<StyleBar *>(view.styleBarSlot()->content()));
        ToolStyle s;
        s.filled = true;
        s.fill = RGBAColor{0.2, 0.55, 0.98, 0.35};
        fx.addSelected(AnnotationKind::rectangle, s);
        QTRY_VERIFY(view.styleBarSlot()->isShowing());
        QTRY_COMPARE(view.styleBarSlot()->y(), 12);
        // Behind Stroke, Weight and Fill at 0 to 2, the filled rectangle has Background at 3.
        // value() gives an empty string if the list is shorter, so that fails as a plain mismatch.
        QCOMPARE(sectionTitles(*panel).value(3), QStringLiteral("Background"));
        // The slot reaches its place and width over time, so these checks wait; a picture taken
        // earlier would catch it on the way.
        QTRY_COMPARE(view.styleBarSlot()->width(), view.styleBarSlot()->sizeHint().width());
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(view.styleBarSlot()->graphicsEffect());
        QTRY_VERIFY(!fade || fade->opacity() == 1.0);
        QVERIFY(view.grab().save(EditorFixture::screenPath(QStringLiteral("editor-window-inspector.png"))));
    }

    // Pictures of the inspector for a rectangle, a text and a blur.
    void pictures_data() {
        QTest::addColumn<AnnotationKind>("kind");
        QTest::newRow("rectangle") << AnnotationKind::rectangle;
        QTest::newRow("text") << AnnotationKind::text;
        QTest::newRow("blur") << AnnotationKind::blur;
    }
    // Saves a picture for each row. The checks cover the window being exposed and the file being
    // written, not what the picture looks like.
    void pictures() {
        QFETCH(AnnotationKind, kind);
        InspectorFixture fx;
        ToolStyle s;
        s.filled = true;
        // A shadow makes the section show its value menus, so the rectangle and text pictures
        // include them.
        s.shadow = StyleRules::defaultShadow();
        fx.addSelected(kind, s);
        PropertiesPanel panel(fx.model(), {});
        panel.resize(PropertiesPanel::kWidth, 760);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QString name = QStringLiteral("inspector-%1.png").arg(AnnotationKinds::rawValue(kind));
        QVERIFY(panel.grab().save(EditorFixture::screenPath(name)));
    }
};

#include "testing/TestMain.h"
// The class has Q_OBJECT in a .cpp file, so moc's output is included below, after the class is
// complete.
QUIBRA_TEST_MAIN(TestPropertiesPanel)
#include "tst_properties_panel.moc"
