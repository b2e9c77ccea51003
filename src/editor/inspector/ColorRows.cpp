/*
 * Shows and edits the stroke colour, opacity and weight of the model's current style. Menu picks
 * and swatch clicks go through StyleEdit::commit(), while the refresh() methods copy the model's
 * values back into the widgets. HexRow opens a StrokePalette as a popup and holds it in m_palette
 * until the palette reports that it has closed.
 */
#include "editor/inspector/ColorRows.h"

#include "editor/inspector/StyleControls.h"
#include "editor/inspector/StyleEdit.h"
#include "editor/inspector/StyleRules.h"
#include "editor/model/EditorModel.h"
#include "editor/window/ColorSwatch.h"
#include "editor/window/EditorUI.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace SC = StyleControls;

// The popup flag makes this a window of its own that closes on a click outside. It is deleted on
// close, so each opening builds a new one.
StrokePalette::StrokePalette(EditorModel &model, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_model(model) {
    setObjectName(QStringLiteral("StrokePalette"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A click outside only closes the palette, so a second click on the
    // colour field closes it rather than opening it again.
    setAttribute(Qt::WA_NoMouseReplay);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(13, 13, 13, 13);
    stack->setSpacing(10);
    QFont f = SC::font(9, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    stack->addWidget(SC::text(QStringLiteral("COLOUR"), f, 0.4, this));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const QList<QColor> &colors = EditorUI::palette();
    for (qsizetype i = 0; i < colors.size(); ++i) {
        auto *swatch = new ColorSwatch(colors[i], false, this);
        // value() gives an empty name, not an out-of-range access, if there are fewer names than
        // colours.
        swatch->setAccessibleName(StyleRules::paletteNames().value(i));
        const QColor c = colors[i];
        // The colour is captured by copy because the loop variable is gone by the time of a click.
        // close() comes last, since it schedules this palette for deletion.
        connect(swatch, &QAbstractButton::clicked, this, [this, c] {
            StyleEdit::commit(m_model, [&](LiveStyle &x) { x.setColor(RGBAColor::from(c)); });
            close();
        });
        // Four swatches to a row: index 5 lands in row 1, column 1.
        grid->addWidget(swatch, int(i / 4), int(i % 4), Qt::AlignCenter);
        m_swatches << swatch;
    }
    stack->addLayout(grid);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, EditorUI::white(0.12));
    divider->setPalette(pal);
    stack->addWidget(divider);
    QLabel *tip = SC::text(QStringLiteral("Tip: use the Eyedropper tool to sample any colour from the image."),
                           SC::font(10), 0.45, this);
    tip->setWordWrap(true);
    tip->setFixedWidth(160);
    stack->addWidget(tip);
    refresh();
}

// Marks the swatches whose hex matches the current colour; a colour outside the palette leaves
// them all unmarked.
void StrokePalette::refresh() {
    const RGBAColor current = m_model.style().color();
    for (ColorSwatch *s : std::as_const(m_swatches)) s->setSelected(StyleRules::sameHex(current, s->color()));
}

void StrokePalette::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), EditorUI::inspector());
    p.setPen(EditorUI::white(0.1));
    // A one-pixel outline is drawn one pixel past the rectangle's right and bottom edges, so the
    // size is reduced by one to keep it visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Emitted from the hide event so that a swatch click, a click outside and a call to close() all
// reach HexRow the same way.
void StrokePalette::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

// The colour field as a button: the current colour's swatch and hex digits
// in field chrome; a click opens or closes the palette.
class HexRow::Button : public QAbstractButton {
public:
    explicit Button(QWidget *parent) : QAbstractButton(parent) {
        // A click on the field doesn't take keyboard focus from the widget that has it.
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(27);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Colour"));
        setFont(SC::font(11, QFont::Medium, true));
    }
    // Setting this doesn't repaint; HexRow::refresh() calls update() after changing it.
    QColor color;
    QSize sizeHint() const override { return {120, 27}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(EditorUI::white(0.055));
        p.setPen(QPen(EditorUI::white(0.09), 1));
        // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        const QRectF swatch(7.5, (height() - 16) / 2.0 + 0.5, 15, 15);
        p.setBrush(color);
        p.setPen(QPen(EditorUI::white(0.22), 1));
        p.drawRoundedRect(swatch, 4, 4);
        p.setPen(EditorUI::white(0.82));
        // Text starts at x = 30, after a 7 margin, the 16 swatch and a 7 gap. The 37 adds a 7
        // right margin, so a 120 wide field leaves 83 for the digits.
        p.drawText(QRect(7 + 16 + 7, 0, width() - 37, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// Defined below Button because the conversion to QAbstractButton needs the complete class.
QAbstractButton *HexRow::colorButton() const {
    return m_button;
}

QString HexRow::hexText() const {
    return m_button->text();
}

HexRow::HexRow(EditorModel &model, QWidget *parent) : StylePart(model, parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_button = new Button(this);
    connect(m_button, &QAbstractButton::clicked, this, [this] { setShowStrokePalette(!showsStrokePalette()); });
    row->addWidget(m_button, 1);
    m_opacity = new MenuField(66, QString(), this);
    EditorModel *m = &model;
    // The menu works in percent and the style in fractions, so picking 50% stores 0.5. The model
    // pointer and the value are copied because the actions run long after this loop.
    for (int v : StyleRules::opacityPercentages()) {
        m_opacity->addItem(QString::number(v) + QLatin1Char('%'),
                           [m, v] { StyleEdit::commit(*m, [v](LiveStyle &x) { x.setOpacity(v / 100.0); }); });
    }
    row->addWidget(m_opacity);
    refresh();
}

// Does nothing when the palette is already in the wanted state. Closing only asks the palette to
// close; m_palette is cleared by the closed handler below, so that it happens for every way of
// closing.
void HexRow::setShowStrokePalette(bool show) {
    if (show == showsStrokePalette()) return;
    if (!show) {
        m_palette->close();
        return;
    }
    auto *palette = new StrokePalette(m_model, this);
    // Clearing the pointer lets the next click open a new palette. deleteLater() is used because
    // the signal comes from the palette's own hide event, which is still running.
    connect(palette, &StrokePalette::closed, this, [this] {
        if (m_palette) m_palette->deleteLater();
        m_palette = nullptr;
    });
    m_palette = palette;
    palette->adjustSize();
    // Below the field, its arrow side at the field's bottom edge.
    const QPoint below = m_button->mapToGlobal(QPoint(0, m_button->height() + 4));
    // The position is in screen coordinates because the popup is a window, though HexRow is its
    // parent.
    palette->move(below);
    palette->show();
}

void HexRow::refresh() {
    const RGBAColor c = m_model.style().color();
    const QColor shown = c.toQColor();
    const QString hex = StyleRules::hexDigits(c);
    // The button repaints only when its colour or digits change.
    if (shown != m_button->color || hex != m_button->text()) {
        m_button->color = shown;
        m_button->setText(hex);
        m_button->update();
    }
    m_opacity->setLabel(StyleRules::percentText(StyleRules::shownOpacity(m_model.style().opacity())));
    // An open palette is refreshed too, so its marked swatch follows a colour changed elsewhere.
    if (m_palette) m_palette->refresh();
}

// Draws the stroke weight as a horizontal bar inside the standard field frame.
class WeightRow::Preview : public FieldFrame {
public:
    explicit Preview(QWidget *parent) : FieldFrame(std::nullopt, parent) {}
    double thickness = 1;

protected:
    void paintEvent(QPaintEvent *event) override {
        // The frame is painted first, or it would cover the bar.
        FieldFrame::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(EditorUI::white(0.75));
        // The bar is centred vertically with 7 free on each side: at height 27 and thickness 3 it
        // starts at y = 12. A corner radius of half the thickness rounds its ends fully.
        const QRectF capsule(7, (height() - thickness) / 2.0, width() - 14, thickness);
        p.drawRoundedRect(capsule, thickness / 2, thickness / 2);
    }
};

// The final refresh() fills in the menu label, which is created empty, and the preview's
// thickness.
WeightRow::WeightRow(EditorModel &model, QWidget *parent) : StylePart(model, parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_preview = new Preview(this);
    row->addWidget(m_preview, 1);
    m_menu = new MenuField(66, QString(), this);
    EditorModel *m = &model;
    for (int v : StyleRules::strokeWeights()) {
        m_menu->addItem(QString::number(v) + QStringLiteral(" pt"),
                        [m, v] { StyleEdit::commit(*m, [v](LiveStyle &x) { x.setStrokeWidth(v); }); });
    }
    row->addWidget(m_menu);
    refresh();
}

double WeightRow::capsuleHeight() const {
    return m_preview->thickness;
}

// The bar height and the label are worked out separately from the same width, and the capsule
// height comes from StyleRules, so it need not equal the number shown. The preview repaints only
// when that height changes.
void WeightRow::refresh() {
    const double w = m_model.style().strokeWidth();
    const double h = StyleRules::weightCapsuleHeight(w);
    if (h != m_preview->thickness) {
        m_preview->thickness = h;
        m_preview->update();
    }
    m_menu->setLabel(StyleRules::integerText(StyleRules::shownStrokeWidth(w)) + QStringLiteral(" pt"));
}
