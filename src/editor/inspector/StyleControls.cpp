/*
 * Draws the editor's small hand-painted controls and holds the state each one shows. The show and
 * set methods store a value and ask for a repaint, and paintEvent() later draws from what is
 * stored. Input goes the other way: buttons report through QAbstractButton's signals, and the
 * colour button also through its onPick callback. A colour picked in the dialog does not alter the
 * button by itself; it appears there once the owner calls showColor().
 */
#include "editor/inspector/StyleControls.h"

#include "core/Brand.h"
#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"
#include "editor/window/EditorUI.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace StyleControls {

// Both roles are set because a QLabel paints with WindowText while input widgets such as QLineEdit
// use Text.
void setWhite(QWidget *widget, double opacity) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, EditorUI::white(opacity));
    pal.setColor(QPalette::Text, EditorUI::white(opacity));
    widget->setPalette(pal);
}

QLabel *text(const QString &text, const QFont &font, double opacity, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    setWhite(label, opacity);
    return label;
}

}  // namespace StyleControls

SymbolView::SymbolView(const QString &symbol, int side, double opacity, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_side(side), m_opacity(opacity) {
    setFixedSize(side, side);
    // Clicks fall through to the widget beneath, so a symbol laid over a button does not swallow
    // its presses.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(const QString &symbol) {
    if (symbol == m_symbol) return;
    m_symbol = symbol;
    update();
}

void SymbolView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.drawPixmap(0, 0, SymbolIcon::pixmap(m_symbol, m_side, EditorUI::white(m_opacity), devicePixelRatioF()));
}

StyleDivider::StyleDivider(QWidget *parent) : QWidget(parent) {
    setFixedSize(1, 22);
}

void StyleDivider::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), EditorUI::white(0.12));
}

PlainTextButton::PlainTextButton(const QString &title, QWidget *parent) : QAbstractButton(parent) {
    setText(title);
    setFont(PaintKit::pixelFont(11, QFont::DemiBold));
    setFocusPolicy(Qt::NoFocus);
    // Must follow setText() and setFont(), since sizeHint() measures both. The size is then fixed,
    // so a later setText() would not widen the button.
    setFixedSize(sizeHint());
}

QSize PlainTextButton::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 20, 26};
}

void PlainTextButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(EditorUI::white(isDown() ? 0.14 : 0.08));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    p.setPen(EditorUI::white(0.75));
    p.drawText(rect(), Qt::AlignCenter, text());
}

SymbolToggle::SymbolToggle(const QString &onSymbol, const QString &offSymbol, int radius, QWidget *parent)
    : QAbstractButton(parent), m_on(onSymbol), m_off(offSymbol), m_radius(radius) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(26, 26);
}

// Signals are blocked around setChecked() so that showing the model's state does not come back as
// a toggled() signal and get written as an edit.
void SymbolToggle::showChecked(bool on) {
    if (on == isChecked()) return;
    const QSignalBlocker block(this);
    setChecked(on);
    update();
}

void SymbolToggle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? Brand::accent() : EditorUI::white(0.08));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    const int side = 14;
    const QColor tint = isChecked() ? QColor(Qt::white) : EditorUI::white(0.5);
    p.drawPixmap((width() - side) / 2, (height() - side) / 2,
                 SymbolIcon::pixmap(currentSymbol(), side, tint, devicePixelRatioF()));
}

ColorDisc::ColorDisc(int diameter, QWidget *parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
}

void ColorDisc::setColor(const QColor &color) {
    if (color == m_color) return;
    m_color = color;
    update();
}

void ColorDisc::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m_color);
    p.setPen(QPen(EditorUI::white(0.5), 1));
    // Inset by half the pen's width: centred on the widget's edge, the outline would lose its
    // outer half.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

ColorPickerButton::ColorPickerButton(std::function<void(const QColor &)> onPick, QWidget *parent)
    : QAbstractButton(parent), m_onPick(std::move(onPick)) {
    setFixedSize(26, 24);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Colour"));
    setAccessibleName(QStringLiteral("Colour"));
    connect(this, &QAbstractButton::clicked, this, &ColorPickerButton::openDialog);
}

void ColorPickerButton::showColor(const QColor &color) {
    if (color == m_color) return;
    m_color = color;
    update();
}

void ColorPickerButton::openDialog() {
    if (m_dialog) {
        m_dialog->raise();
        return;
    }
    // Copied now because m_color follows the picks as the owner shows them, and Cancel needs the
    // colour from before the first one.
    const QColor original = m_color;
    auto *dialog = new QColorDialog(original, window());
    dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // With the button as context, both connections end when it is destroyed, even if the dialog, a
    // child of the window, lives on.
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor &c) {
        if (c.isValid() && m_onPick) m_onPick(c);
    });
    connect(dialog, &QDialog::rejected, this, [this, original] {
        // Skipped while the button still shows the original, so cancelling an untouched dialog
        // writes nothing.
        if (m_onPick && m_color != original) m_onPick(original);
    });
    dialog->open();
}

void ColorPickerButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(r, 6, 6);
    p.setClipPath(shape);
    // A checkerboard shows through a translucent colour.
    p.fillRect(r, Qt::white);
    for (int y = 0; y < height(); y += 6) {
        // Grey squares start at x = 0 on even rows and x = 6 on odd ones: y = 6 gives 6 / 6 % 2 *
        // 6 = 6. Steps of 12 leave the white squares between.
        for (int x = (y / 6) % 2 * 6; x < width(); x += 12) p.fillRect(x, y, 6, 6, QColor(200, 200, 200));
    }
    p.fillRect(r, m_color);
    // Clipping ends before the outline, which is centred on the clip's edge and would lose its
    // outer half.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(EditorUI::white(0.3), 1));
    p.drawRoundedRect(r, 6, 6);
}
