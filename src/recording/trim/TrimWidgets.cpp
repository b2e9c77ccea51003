/*
 * Makes the labels, symbols and dividers the trim window's rows share; each new widget belongs to
 * the parent passed in. Colours are read from a palette at the time of the call.
 */
#include "recording/trim/TrimWidgets.h"

#include "recording/trim/TrimSymbols.h"
#include "ui/PaintKit.h"

#include <QFrame>
#include <QLabel>

namespace TrimWidgets {

QColor secondaryOf(const QPalette &palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

QColor primaryAt(const QPalette &palette, float opacity) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(opacity);
    return color;
}

QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, bool monospaced, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(PaintKit::pixelFont(l->font(), pixelSize, weight,
                                   monospaced ? PaintKit::FontFamily::monospaced : PaintKit::FontFamily::application));
    return l;
}

void fade(QLabel *label) {
    QPalette palette = label->palette();
    // The opacity is set, not multiplied, so fading a label twice still gives 60 %.
    palette.setColor(QPalette::WindowText, secondaryOf(palette));
    label->setPalette(palette);
}

QWidget *symbolLabel(const QString &symbol, int size, const QColor &color, QWidget *parent) {
    auto *l = new QLabel(parent);
    // Drawn for the parent's pixel ratio, so the parent must not be null here.
    l->setPixmap(TrimSymbols::pixmap(symbol, size, color, parent->devicePixelRatioF()));
    return l;
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // Without this the Window colour set below wouldn't be painted.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    // Half of a quarter: the line ends up at 12.5 % of the text colour.
    palette.setColor(QPalette::Window, primaryAt(palette, 0.5f * 0.25f));
    line->setPalette(palette);
    return line;
}

}  // namespace TrimWidgets
