/*
 * Turns three opacities of the bar's text colour into style sheet colours and sets one sheet for
 * both orientations. The colours go into the sheet as fixed numbers, so a later palette change
 * shows only after apply() runs again.
 */
#include "ui/ScrollBarStyle.h"

#include "ui/PaintKit.h"

#include <QScrollBar>

namespace ScrollBarStyle {

namespace {

QString rgba(const QColor &color) {
    // Alpha is written as a whole number from 0 to 255: opaque text at 0.42 gives 107.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

}  // namespace

void apply(QScrollBar *bar) {
    const QPalette &palette = bar->palette();
    const QString track = rgba(PaintKit::textColor(palette, 0.05));
    const QString thumb = rgba(PaintKit::textColor(palette, 0.42));
    const QString pressed = rgba(PaintKit::textColor(palette, 0.6));
    // The 12px bar less the thumb's two 3px side margins leaves 6px, so a radius of 3px rounds its
    // ends into half circles.
    bar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: %1; width: 12px; margin: 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %2; min-height: 32px;"
                       " margin: 2px 3px; border-radius: 3px; }"
                       "QScrollBar::handle:vertical:pressed { background: %3; }"
                       "QScrollBar:horizontal { background: %1; height: 12px; margin: 0; border: none; }"
                       "QScrollBar::handle:horizontal { background: %2; min-width: 32px;"
                       " margin: 3px 2px; border-radius: 3px; }"
                       "QScrollBar::handle:horizontal:pressed { background: %3; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(track, thumb, pressed));
}

}  // namespace ScrollBarStyle
