/*
 * Builds the sections of the properties panel, each a titled group of controls over the model's
 * live style. make() chooses the class for a section and annotation kind, and variant() tells
 * which builds differ by kind. Controls and model are tied in two directions: refresh() reads the
 * style into the controls, and the controls' closures write the user's choice to the model.
 * Showing a value must not count as an edit, so refresh() uses calls that emit nothing. The
 * closures refer to the model directly, so it must outlive the sections.
 */
#include "editor/inspector/PanelSections.h"

#include "editor/inspector/ColorRows.h"
#include "editor/inspector/InspectorKit.h"
#include "editor/inspector/ShadowSection.h"
#include "editor/inspector/StyleEdit.h"
#include "editor/model/EditorFont.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorUI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using StyleRules::PanelSection;

namespace {

// A titled section around parts that refresh themselves.
class Wrapped : public InspectorSection {
public:
    Wrapped(EditorModel &m, const QString &title, QWidget *parent) : InspectorSection(m, title, parent) {}
    // Returns the part with its own type. The list keeps plain pointers that refresh() follows, so
    // a part must live as long as the section; making it a child of the section ensures that.
    template <typename Part>
    Part *add(Part *part) {
        content()->addWidget(part);
        m_parts << part;
        return part;
    }
    void refresh() override {
        for (StylePart *p : std::as_const(m_parts)) p->refresh();
    }

private:
    QList<StylePart *> m_parts;
};

// The new row belongs to `into`, so callers only fill it and never delete it.
QHBoxLayout *hrow(QVBoxLayout *into) {
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    into->addLayout(row);
    return row;
}

// One strength row for both ways of redacting. The kind only picks the label, "Blur" for blur and
// "Pixels" for any other; both set the same blurStrength. The kind is not stored, so a different
// label needs a new section.
class RedactionSection : public InspectorSection {
public:
    RedactionSection(EditorModel &m, AnnotationKind kind, QWidget *parent)
        : InspectorSection(m, QStringLiteral("Redaction"), parent) {
        // The lambda captures a reference to the model itself, not to the constructor's parameter,
        // so it stays valid after the constructor returns. It only sets the live style, because
        // PropertyRow's menu items apply it to the selection afterwards.
        m_row = new PropertyRow(
            m, kind == AnnotationKind::blur ? QStringLiteral("Blur") : QStringLiteral("Pixels"), QString(),
            StyleRules::redactionStrengths(), [&m](double v) { m.style().setBlurStrength(v); }, this);
        content()->addWidget(m_row);
        // Must stay last: refresh() uses the row made above. The other sections that end their
        // constructor this way need the same order.
        refresh();
    }
    void refresh() override { m_row->showValue(StyleRules::shownBlurStrength(m_model.style().blurStrength())); }

private:
    PropertyRow *m_row;
};

// Font, size and bold for text. The three write in different ways: the font items through
// StyleEdit::commit, the size through PropertyRow's items, and the switch through a binding made
// from a getter and a setter.
class TypeSection : public InspectorSection {
public:
    TypeSection(EditorModel &m, QWidget *parent) : InspectorSection(m, QStringLiteral("Type"), parent) {
        m_font = new MenuField(std::nullopt, QString(), this);
        m_font->setObjectName(QStringLiteral("fontMenu"));
        for (const EditorFont::Choice &choice : EditorFont::choices()) {
            // A copy, so the menu item does not depend on the list of choices after the loop.
            const QString name = choice.name;
            m_font->addItem(choice.label, [&m, name] {
                StyleEdit::commit(m, [&](LiveStyle &x) {
                    // A choice with an empty name clears the font name instead of storing an empty
                    // string.
                    x.setFontName(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
                });
            });
        }
        content()->addWidget(m_font);
        m_size = new PropertyRow(
            m, QStringLiteral("Size"), QStringLiteral(" pt"), StyleRules::textSizes(),
            [&m](double v) { m.style().setFontSize(v); }, this);
        content()->addWidget(m_size);
        auto *boldRow = hrow(content());
        boldRow->addWidget(inspectorLabel(QStringLiteral("Bold"), this));
        boldRow->addStretch(1);
        m_bold = new InspectorSwitch(this);
        m_bold->setObjectName(QStringLiteral("boldSwitch"));
        const auto binding = StyleEdit::applying(m, &LiveStyle::bold, &LiveStyle::setBold);
        // toggled also fires when code calls setChecked(), so anything that only shows a state has
        // to go through showChecked(), as refresh() does.
        connect(m_bold, &QAbstractButton::toggled, this, [binding](bool on) { binding.write(on); });
        boldRow->addWidget(m_bold);
        refresh();
    }
    void refresh() override {
        m_font->setLabel(EditorFont::label(m_model.style().fontName()));
        m_size->showValue(StyleRules::shownFontSize(m_model.style().fontSize()));
        m_bold->showChecked(m_model.style().bold());
    }

private:
    MenuField *m_font;
    PropertyRow *m_size;
    InspectorSwitch *m_bold;
};

// Padding is optional in the style: without a value the menu reads "Auto", otherwise it shows the
// number in points.
class PaddingSection : public InspectorSection {
public:
    PaddingSection(EditorModel &m, QWidget *parent) : InspectorSection(m, QStringLiteral("Padding"), parent) {
        auto *row = hrow(content());
        row->addWidget(inspectorLabel(QStringLiteral("Around text"), this));
        row->addStretch(1);
        m_menu = new MenuField(74, QString(), this);
        // addItem() runs just the action it is given, so "Auto" commits its own edit, while the
        // items from addNumberItems() bring their selection step with them.
        m_menu->addItem(QStringLiteral("Auto"),
                        [&m] { StyleEdit::commit(m, [](LiveStyle &x) { x.setTextPadding(std::nullopt); }); });
        m_menu->addSeparator();
        addNumberItems(m_menu, m, StyleRules::textPaddings(), QStringLiteral(" pt"),
                       [&m](double v) { m.style().setTextPadding(v); });
        row->addWidget(m_menu);
        refresh();
    }
    void refresh() override {
        const auto padding = m_model.style().textPadding();
        // Tests whether a padding is set, not whether it is above zero, so a padding of 0 does not
        // read as "Auto".
        m_menu->setLabel(padding
                             ? StyleRules::integerText(StyleRules::shownTextPadding(*padding)) + QStringLiteral(" pt")
                             : QStringLiteral("Auto"));
    }

private:
    MenuField *m_menu;
};

// A colour field and a 66-wide menu of "None"/"Match stroke" and the eight
// named swatches: the text background, and the fill of filled shapes.
class ColorChoiceSection : public InspectorSection {
public:
    using Read = std::optional<RGBAColor> (LiveStyle::*)() const;
    using Write = void (LiveStyle::*)(const std::optional<RGBAColor> &);

    // `read` and `write` must be the getter and setter of the same property. The setter alone
    // decides m_isFill, and with it how refresh() shows a missing colour; after that it lives on
    // only in the menu items' lambdas.
    ColorChoiceSection(EditorModel &m, const QString &title, const QString &clearTitle, Read read, Write write,
                       QWidget *parent)
        : InspectorSection(m, title, parent), m_read(read), m_isFill(write == &LiveStyle::setFill) {
        auto *row = hrow(content());
        m_field = new ColorField(this);
        // The stretch factor gives the field all the width that the 66-wide menu leaves.
        row->addWidget(m_field, 1);
        m_menu = new MenuField(66, QString(), this);
        m_menu->addItem(clearTitle,
                        [&m, write] { StyleEdit::commit(m, [write](LiveStyle &x) { (x.*write)(std::nullopt); }); });
        m_menu->addSeparator();
        const QList<QColor> &palette = EditorUI::palette();
        for (qsizetype i = 0; i < palette.size(); ++i) {
            const RGBAColor c = RGBAColor::from(palette[i]);
            // Names and colours are matched by position, so both lists need the same order and
            // length. Past the end of the names, value() gives an empty string, which MenuField
            // would show as a separator instead of a swatch.
            m_menu->addItem(StyleRules::paletteNames().value(i),
                            [&m, write, c] { StyleEdit::commit(m, [&](LiveStyle &x) { (x.*write)(c); }); });
        }
        row->addWidget(m_menu);
        refresh();
    }
    void refresh() override {
        // Calls the getter chosen at construction; the result is empty when the style has no
        // colour of its own for this property.
        const auto set = (m_model.style().*m_read)();
        if (m_isFill) {
            // Without a fill of its own the shape is filled with its stroke colour.
            const RGBAColor shown = set.value_or(m_model.style().color());
            m_field->display(shown.toQColor(), StyleRules::hexDigits(shown));
            // The field shows a real colour in both cases, so this label is what tells them apart.
            // With a blue stroke and no fill, the field shows blue and the menu reads "Auto";
            // choosing blue as the fill changes only the label to "Set".
            m_menu->setLabel(set ? QStringLiteral("Set") : QStringLiteral("Auto"));
        } else {
            // A missing text background has no colour to fall back on, so the swatch goes faint
            // and the words are "None" and "Off".
            m_field->display(set ? std::optional<QColor>(set->toQColor()) : std::nullopt,
                             set ? StyleRules::hexDigits(*set) : QStringLiteral("None"));
            m_menu->setLabel(set ? QStringLiteral("On") : QStringLiteral("Off"));
        }
    }

private:
    Read m_read;
    bool m_isFill;
    ColorField *m_field;
    MenuField *m_menu;
};

// The fill switch, and for rectangles also the corner radius. Since the kind is looked at only in
// the constructor, moving between a rectangle and another shape takes a new section.
class FillSection : public InspectorSection {
public:
    FillSection(EditorModel &m, AnnotationKind kind, QWidget *parent)
        : InspectorSection(m, QStringLiteral("Fill"), parent) {
        auto *row = hrow(content());
        row->addWidget(inspectorLabel(QStringLiteral("Fill shape"), this));
        row->addStretch(1);
        m_switch = new InspectorSwitch(this);
        m_switch->setObjectName(QStringLiteral("fillSwitch"));
        const auto binding = StyleEdit::applying(m, &LiveStyle::filled, &LiveStyle::setFilled);
        // The binding is copied into the lambda, so it outlasts the constructor's local variable.
        connect(m_switch, &QAbstractButton::toggled, this, [binding](bool on) { binding.write(on); });
        row->addWidget(m_switch);
        if (kind == AnnotationKind::rectangle) {
            m_corner = new PropertyRow(
                m, QStringLiteral("Corner"), QStringLiteral(" pt"), StyleRules::cornerRadii(),
                [&m](double v) { m.style().setCornerRadius(v); }, this);
            content()->addWidget(m_corner);
        }
        refresh();
    }
    void refresh() override {
        m_switch->showChecked(m_model.style().filled());
        // Kinds other than rectangle have no corner row, so the pointer has to be tested on each
        // refresh.
        if (m_corner) m_corner->showValue(StyleRules::shownCornerRadius(m_model.style().cornerRadius()));
    }

private:
    InspectorSwitch *m_switch;
    // Null unless the constructor makes the row. The initial value matters because the
    // constructor's own refresh() call already tests it.
    PropertyRow *m_corner = nullptr;
};

// Each button takes a copy of its callback when the section is built, so replacing a callback in
// `actions` later has no effect here. A button whose callback is empty is still shown but does
// nothing when clicked.
class QuickActions : public InspectorSection {
public:
    QuickActions(EditorModel &m, const EditorActions &actions, QWidget *parent)
        : InspectorSection(m, QStringLiteral("Quick actions"), parent) {
        content()->addWidget(
            new PanelButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy image"), false, actions.onCopy, this));
        content()->addWidget(new PanelButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save to disk"),
                                             false, actions.onSave, this));
        content()->addWidget(new PanelButton(QStringLiteral("arrow.up.circle"), QStringLiteral("Upload & share"), false,
                                             actions.onUpload, this));
    }
};

}  // namespace

namespace PanelSections {

// For one section, two kinds that give the same string get the same build from make(). Fill, for
// example, gives "corner" for a rectangle and an empty string for every other kind. Strings of
// different sections say nothing about each other. When make() starts to use the kind for another
// section, add a case here as well.
QString variant(PanelSection section, AnnotationKind kind) {
    // What make() builds from `kind`, section by section.
    switch (section) {
        case PanelSection::redaction:
            return kind == AnnotationKind::blur ? QStringLiteral("blur") : QStringLiteral("cells");
        case PanelSection::color:
            return StyleRules::colorSectionTitle(kind);
        case PanelSection::fill:
            return kind == AnnotationKind::rectangle ? QStringLiteral("corner") : QString();
        // These sections are built without looking at the kind, so one empty string stands for all
        // kinds.
        default:
            return QString();
    }
}

// Creates a new section on each call and hands it to `parent`, which deletes it along with its
// other children. `actions` is used by the quick actions alone.
StylePart *make(PanelSection section, AnnotationKind kind, EditorModel &model, const EditorActions &actions,
                QWidget *parent) {
    // There is no default case, so compilers that check switches over enums can warn when a new
    // section is not handled here.
    switch (section) {
        case PanelSection::redaction:
            return new RedactionSection(model, kind, parent);
        // The braces give `s` its own scope; without them the later case labels would jump past
        // its initialisation, which does not compile.
        case PanelSection::color: {
            auto *s = new Wrapped(model, StyleRules::colorSectionTitle(kind), parent);
            s->add(new HexRow(model, s));
            return s;
        }
        case PanelSection::weight: {
            auto *s = new Wrapped(model, QStringLiteral("Weight"), parent);
            s->add(new WeightRow(model, s));
            return s;
        }
        case PanelSection::type:
            return new TypeSection(model, parent);
        case PanelSection::padding:
            return new PaddingSection(model, parent);
        case PanelSection::textBackground:
            return new ColorChoiceSection(model, QStringLiteral("Text background"), QStringLiteral("None"),
                                          &LiveStyle::textBackground, &LiveStyle::setTextBackground, parent);
        case PanelSection::fill:
            return new FillSection(model, kind, parent);
        // Edits the same fill property as the fill section's shapes use, but as a colour. Passing
        // setFill is what makes the section fall back to the stroke colour, in line with the
        // "Match stroke" item that clears it.
        case PanelSection::background:
            return new ColorChoiceSection(model, QStringLiteral("Background"), QStringLiteral("Match stroke"),
                                          &LiveStyle::fill, &LiveStyle::setFill, parent);
        case PanelSection::shadow:
            return new ShadowSection(model, parent);
        case PanelSection::quickActions:
            return new QuickActions(model, actions, parent);
    }
    // Reached only with a value that matches none of the cases.
    return nullptr;
}

}  // namespace PanelSections
