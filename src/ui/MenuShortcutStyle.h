#pragma once

#include <QProxyStyle>

// Menus whose shortcut texts (after a tab in an item's text, or from the
// action's shortcut) end at one right edge, as desktop menus show them; the
// application's style otherwise starts each at the left of the shortcut
// column, so texts of different lengths end at different places. Everything
// else is drawn by the application's style.
class MenuShortcutStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    // Room kept right of the shortcut texts, as the style keeps for a
    // submenu arrow.
    static constexpr int kRightMargin = 14;
};
