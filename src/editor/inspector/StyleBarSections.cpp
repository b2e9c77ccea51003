/*
 * Makes the groups of the style bar, one StylePart for each BarSection, through make() at the end.
 * A group builds its row in its constructor and then reads the model in refresh(), which the bar
 * calls again whenever values change without a change of groups. Style controls write through
 * StyleEdit::commit, whereas the crop buttons and the selection's actions call the model or its
 * annotation list directly. The groups with a slider share SliderSection, which reaches its
 * property through a pair of member pointers.
 */
#include "editor/inspector/StyleBarSections.h"

#include "core/Brand.h"
#include "ui/PaintKit.h"
#include "editor/inspector/StyleControls.h"
#include "editor/inspector/StyleEdit.h"
#include "editor/inspector/StylePart.h"
#include "editor/inspector/StyleSlider.h"
#include "editor/model/EditorModel.h"
#include "editor/window/ChromeActionButton.h"
#include "editor/window/ChromeIconButton.h"
#include "editor/window/ColorSwatch.h"
#include "editor/window/EditorUI.h"

#include <QHBoxLayout>

using StyleRules::BarSection;
namespace SC = StyleControls;

namespace {

// Installs the layout on `owner` as well as returning it. A widget takes only one layout, so call
// this once for each part.
QHBoxLayout *row(QWidget *owner, int spacing) {
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

// The size defaults to 11; the eyedropper's closing hint passes 10.
QLabel *hint(const QString &text, double opacity, QWidget *parent, int size = 11) {
    return SC::text(text, PaintKit::pixelFont(size, QFont::Medium), opacity, parent);
}

// A number beside a slider: at least `width` points, wider when a stored
// style holds a longer number.
QLabel *number(int width, QWidget *parent) {
    QLabel *label =
        SC::text(QString(), PaintKit::pixelFont(11, QFont::Normal, PaintKit::FontFamily::monospaced), 0.7, parent);
    label->setMinimumWidth(width);
    return label;
}

// Fixed content that reads nothing from the model, so there is no refresh() of its own.
class HandHint : public StylePart {
public:
    HandHint(EditorModel &m, QWidget *parent) : StylePart(m, parent) {
        auto *r = row(this, 6);
        r->addWidget(new SymbolView(QStringLiteral("hand.draw"), 13, 0.7, this));
        r->addWidget(hint(QStringLiteral("Drag the canvas to pan. Trackpad scrolling still works."), 0.7, this));
    }
};

// Shows the size of the pending crop beside the buttons that reset, cancel or apply it. A crop is
// not part of the style, so nothing here goes through StyleEdit.
class CropSection : public StylePart {
public:
    CropSection(EditorModel &m, QWidget *parent) : StylePart(m, parent) {
        auto *r = row(this, 10);
        r->addWidget(new SymbolView(QStringLiteral("crop"), 13, 0.7, this));
        m_size =
            SC::text(QString(), PaintKit::pixelFont(11, QFont::DemiBold, PaintKit::FontFamily::monospaced), 0.75, this);
        m_size->setObjectName(QStringLiteral("cropSize"));
        // A minimum rather than a fixed width: size texts narrower than 82 points take the same
        // room, so the buttons do not shift while the edges are dragged, and longer texts can
        // still grow.
        m_size->setMinimumWidth(82);
        r->addWidget(m_size);
        r->addWidget(hint(QStringLiteral("Drag the edges, then Apply"), 0.5, this));
        r->addWidget(new StyleDivider(this));
        auto *reset = new PlainTextButton(QStringLiteral("Reset"), this);
        reset->setToolTip(QStringLiteral("Select the whole image"));
        connect(reset, &QAbstractButton::clicked, this, [this] { m_model.resetCrop(); });
        r->addWidget(reset);
        auto *cancel = new ChromeActionButton(QStringLiteral("Cancel"), QStringLiteral("xmark"), EditorUI::white(0.16),
                                              false, this);
        connect(cancel, &QAbstractButton::clicked, this, [this] { m_model.cancelCrop(); });
        r->addWidget(cancel);
        auto *apply =
            new ChromeActionButton(QStringLiteral("Apply"), QStringLiteral("checkmark"), Brand::accent(), true, this);
        connect(apply, &QAbstractButton::clicked, this, [this] { m_model.applyCrop(); });
        r->addWidget(apply);
        // Comes last because refresh() uses m_size, and it fills the label before the part is
        // first shown.
        refresh();
    }
    void refresh() override {
        const auto crop = m_model.crop().pendingCrop();
        // Without a pending crop the label is hidden and its old text left alone; the optional is
        // read only when it holds a value.
        m_size->setVisible(crop.has_value());
        if (crop) m_size->setText(StyleRules::cropSizeText(*crop));
    }

private:
    QLabel *m_size;
};

// Has three states: no sample shows the prompt, a sample without a point shows the disc and the
// hex text, and a sample with a point adds the position. The copy hint stays in all of them.
class EyedropperSection : public StylePart {
public:
    EyedropperSection(EditorModel &m, QWidget *parent) : StylePart(m, parent) {
        auto *r = row(this, 9);
        r->addWidget(new SymbolView(QStringLiteral("eyedropper"), 15, 0.65, this));
        m_empty = hint(QStringLiteral("Move over the image to inspect a pixel"), 0.65, this);
        r->addWidget(m_empty);
        m_disc = new ColorDisc(20, this);
        r->addWidget(m_disc);
        m_hex =
            SC::text(QString(), PaintKit::pixelFont(11, QFont::DemiBold, PaintKit::FontFamily::monospaced), 0.88, this);
        m_hex->setObjectName(QStringLiteral("sampleHex"));
        r->addWidget(m_hex);
        m_point =
            SC::text(QString(), PaintKit::pixelFont(10, QFont::Normal, PaintKit::FontFamily::monospaced), 0.48, this);
        m_point->setObjectName(QStringLiteral("samplePoint"));
        r->addWidget(m_point);
        r->addWidget(hint(QStringLiteral("Click or press Tab to copy"), 0.45, this, 10));
        refresh();
    }
    void refresh() override {
        const auto sample = m_model.eyedropper().sampledColor();
        m_empty->setVisible(!sample);
        m_disc->setVisible(sample.has_value());
        m_hex->setVisible(sample.has_value());
        if (sample) {
            QColor c = sample->toQColor();
            m_disc->setColor(c);
            m_hex->setText(sample->hex());
        }
        const auto point = m_model.eyedropper().sampledPoint();
        // A point without a sample is not shown, so a position cannot appear next to the prompt.
        m_point->setVisible(sample && point);
        if (sample && point) m_point->setText(StyleRules::sampledPointText(*point));
    }

private:
    QLabel *m_empty;
    ColorDisc *m_disc;
    QLabel *m_hex;
    QLabel *m_point;
};

// Offers the palette's swatches and a picker for other colours. Both write the same colour
// property, and refresh() marks the result in both.
class ColorSection : public StylePart {
public:
    ColorSection(EditorModel &m, QWidget *parent) : StylePart(m, parent) {
        auto *r = row(this, 6);
        for (const QColor &c : EditorUI::palette()) {
            auto *swatch = new ColorSwatch(c, false, this);
            connect(swatch, &QAbstractButton::clicked, this,
                    [this, c] { StyleEdit::commit(m_model, [&](LiveStyle &x) { x.setColor(RGBAColor::from(c)); }); });
            m_swatches << swatch;
            r->addWidget(swatch);
        }
        m_picker = new ColorPickerButton(
            [this](const QColor &c) {
                StyleEdit::commit(m_model, [&](LiveStyle &x) { x.setColor(RGBAColor::from(c)); });
            },
            this);
        r->addWidget(m_picker);
        refresh();
    }
    void refresh() override {
        const RGBAColor current = m_model.style().color();
        for (ColorSwatch *s : std::as_const(m_swatches))
            s->setSelected(StyleRules::barSwatchMatches(current, s->color()));
        m_picker->showColor(current.toQColor());
    }

private:
    QList<ColorSwatch *> m_swatches;
    ColorPickerButton *m_picker;
};

// A symbol, a slider over one property and, optionally, its number.
class SliderSection : public StylePart {
public:
    using Read = double (LiveStyle::*)() const;
    using Write = void (LiveStyle::*)(double);
    using Shown = double (*)(double);

    // Creates the slider but does not place it, so that each user can put a symbol or a label
    // before it. It does not call refresh() either: a virtual call from here would not reach a
    // subclass's override, and the number does not exist yet. Whoever builds the row must call
    // refresh() once everything is added.
    SliderSection(EditorModel &m, QWidget *parent, int spacing, StyleRules::SliderRange range, int width, Read read,
                  Write write, Shown shown)
        : StylePart(m, parent), m_read(read), m_shown(shown), m_row(row(this, spacing)) {
        m_slider = new StyleSlider(
            range, width, [this, write](double v) { StyleEdit::commit(m_model, [&](LiveStyle &x) { (x.*write)(v); }); },
            this);
    }
    // Widgets appear from left to right in the order they are added, so the place of this call
    // among the others decides where the slider stands.
    void addSlider() { m_row->addWidget(m_slider); }
    // Optional. The label starts empty and gets its text from the next refresh(), so add it before
    // that call.
    void addNumber(int width) {
        m_number = number(width, this);
        m_number->setObjectName(QStringLiteral("sliderValue"));
        m_row->addWidget(m_number);
    }
    QHBoxLayout *layoutRow() const { return m_row; }
    void refresh() override {
        // The getter is called through its member pointer on the live style. The slider receives
        // the value as stored; m_shown converts it for the number alone, so the conversion never
        // reaches the style.
        const double v = (m_model.style().*m_read)();
        m_slider->showValue(v);
        if (m_number) m_number->setText(StyleRules::integerText(m_shown(v)));
    }

protected:
    Read m_read;
    Shown m_shown;
    QHBoxLayout *m_row;
    StyleSlider *m_slider;
    // Null until addNumber() is called; refresh() tests it because some rows have a slider only.
    QLabel *m_number = nullptr;
};

// A plain SliderSection is enough here, as nothing but the slider and the number depends on the
// model. The final refresh() has to follow addNumber(), or the number would stay blank until the
// next change.
StylePart *strokeSection(EditorModel &m, QWidget *parent) {
    auto *s = new SliderSection(m, parent, 7, StyleRules::kStrokeSlider, 88, &LiveStyle::strokeWidth,
                                &LiveStyle::setStrokeWidth, &StyleRules::shownStrokeWidth);
    s->layoutRow()->addWidget(new SymbolView(QStringLiteral("lineweight"), 13, 0.6, s));
    s->addSlider();
    s->addNumber(18);
    s->refresh();
    return s;
}

// Has no number, so refresh() moves only the slider.
StylePart *cornerSection(EditorModel &m, QWidget *parent) {
    auto *s = new SliderSection(m, parent, 6, StyleRules::kCornerSlider, 70, &LiveStyle::cornerRadius,
                                &LiveStyle::setCornerRadius, &StyleRules::shownCornerRadius);
    s->layoutRow()->addWidget(new SymbolView(QStringLiteral("rectangle.roundedtop"), 13, 0.6, s));
    s->addSlider();
    s->refresh();
    return s;
}

// The slider labelled "Dim" edits the style's opacity property. The second hint is added after the
// slider and so stands to its right.
StylePart *spotlightSection(EditorModel &m, QWidget *parent) {
    auto *s = new SliderSection(m, parent, 7, StyleRules::kDimSlider, 90, &LiveStyle::opacity, &LiveStyle::setOpacity,
                                &StyleRules::shownOpacity);
    s->layoutRow()->addWidget(new SymbolView(QStringLiteral("circle.lefthalf.filled"), 13, 0.65, s));
    s->layoutRow()->addWidget(hint(QStringLiteral("Dim"), 0.65, s));
    s->addSlider();
    s->layoutRow()->addWidget(hint(QStringLiteral("Drag around the area to emphasize"), 0.6, s));
    s->refresh();
    return s;
}

// One slider over the blur strength serves blur and the other redaction kind alike; only the
// symbol tells them apart. It is a subclass because that symbol must be brought up to date along
// with the slider.
class RedactionStylePart : public SliderSection {
public:
    RedactionStylePart(EditorModel &m, QWidget *parent)
        : SliderSection(m, parent, 6, StyleRules::kBlurSlider, 90, &LiveStyle::blurStrength,
                        &LiveStyle::setBlurStrength, &StyleRules::shownBlurStrength) {
        m_symbol = new SymbolView(symbolFor(), 13, 0.7, this);
        m_symbol->setObjectName(QStringLiteral("redactionSymbol"));
        m_row->addWidget(m_symbol);
        addSlider();
        addNumber(22);
        m_row->addWidget(hint(QStringLiteral("Drag over anything to hide it"), 0.7, this));
        // Runs this class's refresh(), which needs m_symbol, so the symbol must have been created
        // above.
        refresh();
    }
    void refresh() override {
        SliderSection::refresh();
        m_symbol->setSymbol(symbolFor());
    }

private:
    QString symbolFor() const {
        // Every active kind other than blur gets the grid symbol, and so does having no active
        // kind.
        return StyleRules::activeKind(m_model) == AnnotationKind::blur ? QStringLiteral("drop.fill")
                                                                       : QStringLiteral("squareshape.split.3x3");
    }
    SymbolView *m_symbol;
};

// Adds a bold toggle in front of the font size slider and its number.
class TextSection : public SliderSection {
public:
    TextSection(EditorModel &m, QWidget *parent)
        : SliderSection(m, parent, 8, StyleRules::kFontSizeSlider, 80, &LiveStyle::fontSize, &LiveStyle::setFontSize,
                        &StyleRules::shownFontSize) {
        m_bold = new SymbolToggle(QStringLiteral("bold"), QStringLiteral("bold"), 6, this);
        m_bold->setObjectName(QStringLiteral("boldButton"));
        m_bold->setAccessibleName(QStringLiteral("Bold"));
        connect(m_bold, &QAbstractButton::toggled, this, [this] {
            // The new value is the opposite of the style's, not the state the button reports. If
            // the style is bold, a toggle makes it regular whatever the button shows.
            const bool next = !m_model.style().bold();
            StyleEdit::commit(m_model, [next](LiveStyle &x) { x.setBold(next); });
        });
        m_row->addWidget(m_bold);
        m_row->addWidget(new SymbolView(QStringLiteral("textformat.size"), 13, 0.6, this));
        addSlider();
        addNumber(20);
        refresh();
    }
    void refresh() override {
        SliderSection::refresh();
        // This has to leave toggled unsent: the handler inverts the style, so a signal from here
        // would flip the bold setting that is merely being shown.
        m_bold->showChecked(m_model.style().bold());
    }

private:
    SymbolToggle *m_bold;
};

// A single toggle for the fill. Unlike the bold button it writes the state the button reports, so
// sending the same state twice gives the same style.
class FillStylePart : public StylePart {
public:
    FillStylePart(EditorModel &m, QWidget *parent) : StylePart(m, parent) {
        auto *r = row(this, 0);
        m_toggle = new SymbolToggle(QStringLiteral("square.fill"), QStringLiteral("square"), 6, this);
        m_toggle->setObjectName(QStringLiteral("fillToggle"));
        m_toggle->setToolTip(QStringLiteral("Fill"));
        connect(m_toggle, &QAbstractButton::toggled, this,
                [this](bool on) { StyleEdit::commit(m_model, [on](LiveStyle &x) { x.setFilled(on); }); });
        r->addWidget(m_toggle);
        refresh();
    }
    void refresh() override { m_toggle->showChecked(m_model.style().filled()); }

private:
    SymbolToggle *m_toggle;
};

// Buttons that act on the selected annotation through the annotation list. They show no value, so
// the part has nothing to refresh. The divider in front sets them off from the style groups to
// their left.
class SelectionActions : public StylePart {
public:
    SelectionActions(EditorModel &m, QWidget *parent) : StylePart(m, parent) {
        auto *r = row(this, 4);
        r->addWidget(new StyleDivider(this));
        add(r, QStringLiteral("plus.square.on.square"), QStringLiteral("Duplicate (Ctrl+D)"),
            [this] { m_model.annotationList().duplicateSelected(); });
        add(r, QStringLiteral("square.3.layers.3d.top.filled"), QStringLiteral("Bring forward"),
            [this] { m_model.annotationList().bringForward(); });
        add(r, QStringLiteral("square.3.layers.3d.bottom.filled"), QStringLiteral("Send backward"),
            [this] { m_model.annotationList().sendBackward(); });
    }

private:
    void add(QHBoxLayout *r, const QString &icon, const QString &tip, std::function<void()> action) {
        auto *button = new ChromeIconButton(icon, tip, this);
        // The part is the connection's context object, so the action, which captures the part, is
        // dropped with it and cannot run after its deletion.
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        r->addWidget(button);
    }
};

// Wraps the divider in a StylePart so that it can fill a place in the bar's list of parts, which
// StyleBar::part() expects to match the list of sections index by index.
class DividerPart : public StylePart {
public:
    DividerPart(EditorModel &m, QWidget *parent) : StylePart(m, parent) {
        row(this, 0)->addWidget(new StyleDivider(this));
    }
};

}  // namespace

namespace StyleBarSections {

// The caller gets a new part owned by `parent`. Every BarSection needs a case here: without one
// the result stays null, and StyleBar::rebuild() uses it unchecked.
StylePart *make(BarSection section, EditorModel &model, QWidget *parent) {
    StylePart *part = nullptr;
    switch (section) {
        case BarSection::crop:
            part = new CropSection(model, parent);
            break;
        case BarSection::handHint:
            part = new HandHint(model, parent);
            break;
        case BarSection::eyedropper:
            part = new EyedropperSection(model, parent);
            break;
        case BarSection::color:
            part = new ColorSection(model, parent);
            break;
        case BarSection::divider:
            part = new DividerPart(model, parent);
            break;
        case BarSection::stroke:
            // Stroke, corner and spotlight are set up by functions because a SliderSection with
            // other arguments does the job; text and redaction are classes because they refresh a
            // further control.
            part = strokeSection(model, parent);
            break;
        case BarSection::fill:
            part = new FillStylePart(model, parent);
            break;
        case BarSection::corner:
            part = cornerSection(model, parent);
            break;
        case BarSection::text:
            part = new TextSection(model, parent);
            break;
        case BarSection::spotlight:
            part = spotlightSection(model, parent);
            break;
        case BarSection::redaction:
            part = new RedactionStylePart(model, parent);
            break;
        case BarSection::selectionActions:
            part = new SelectionActions(model, parent);
            break;
    }
    return part;
}

}  // namespace StyleBarSections
