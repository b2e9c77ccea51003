/*
 * Holds one tone, a fixed colour or the parent's text colour at an opacity, and writes it into the
 * label's own palette. The setters store their value and call retone, as does a change of palette
 * or parent.
 */
#include "recording/panel/ToneLabel.h"

#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"
#include "recording/panel/RecorderUI.h"

#include <QEvent>

ToneLabel::ToneLabel(const QString &text, double pixels, QFont::Weight weight, double opacity, QWidget *parent)
    : QLabel(text, parent), m_opacity(opacity) {
    setFont(PaintKit::pixelFont(font(), pixels, weight));
    retone();
}

void ToneLabel::setOpacity(double opacity) {
    m_opacity = opacity;
    // An invalid colour stands for no fixed colour, so the later of setOpacity and setColour wins.
    m_colour = QColor();
    retone();
}

void ToneLabel::setColour(const QColor &colour) {
    m_colour = colour;
    retone();
}

void ToneLabel::setSymbol(const QString &symbol, int side) {
    m_symbol = symbol;
    m_side = side;
    retone();
}

void ToneLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) retone();
}

void ToneLabel::retone() {
    // setPalette below sends a PaletteChange back through changeEvent, which would otherwise call
    // this again without end.
    if (m_retoning) return;
    m_retoning = true;
    // The tone comes from the surroundings' text colour, not from our own
    // (which holds the last tone).
    const QPalette around = parentWidget() ? parentWidget()->palette() : QPalette();
    QPalette own = palette();
    const QColor tone = m_colour.isValid() ? m_colour : PaintKit::textColor(around, m_opacity);
    own.setColor(QPalette::WindowText, tone);
    setPalette(own);
    // The tone is drawn into the pixmap, so it has to be made anew each time.
    if (!m_symbol.isEmpty()) setPixmap(SymbolIcon::pixmap(m_symbol, m_side, tone, devicePixelRatioF()));
    m_retoning = false;
}
