/*
 * Draws a menu item that has a shortcut in two passes: the base style paints a copy of the option
 * cut off at the tab, then the text after the tab is painted against the right edge. Other
 * elements, and items without a tab, go to the base style unchanged.
 */
#include "ui/MenuShortcutStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

void MenuShortcutStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const {
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    const qsizetype tab = item ? item->text.indexOf(QLatin1Char('\t')) : -1;
    // The cast gives null for other option types, which leaves tab at -1, so item is non-null past
    // this check.
    if (element != CE_MenuItem || tab < 0) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The item without its shortcut, drawn by the style (its size, taken
    // with the shortcut, is unchanged); then the shortcut, right-aligned.
    QStyleOptionMenuItem bare(*item);
    bare.text = item->text.left(tab);
    QProxyStyle::drawControl(element, &bare, painter, widget);

    const QString shortcut = item->text.mid(tab + 1);
    const bool enabled = item->state & State_Enabled;
    const bool selected = enabled && (item->state & State_Selected);
    const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    painter->setFont(item->font);
    painter->setPen(item->palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // visualRect() below mirrors this area in a right-to-left menu, which moves the margin to the
    // left.
    const QRect area = item->rect.adjusted(0, 0, -kRightMargin, 0);
    painter->drawText(visualRect(item->direction, item->rect, area),
                      Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shortcut);
    painter->restore();
}
