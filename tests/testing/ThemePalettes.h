#pragma once

// The desktop themes the windows are looked at in: Fusion with its own light
// palette and the desktop's default font, or Fusion with qt6ct's "darker"
// colour scheme (from qt6ct's colors/darker.conf, the 21 colour roles in
// QPalette's order) and a larger font, as a dark desktop set up with qt6ct
// gives the app. The app has no appearance setting of its own.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <array>

namespace ThemePalettes {

inline QPalette qt6ctDarker() {
    // active_colors of darker.conf, QPalette::WindowText … PlaceholderText.
    static constexpr std::array<QRgb, 21> active{0xffffffff, 0xff424245, 0xff979797, 0xff5e5c5b, 0xff302f2e, 0xff4a4947,
                                                 0xffffffff, 0xffffffff, 0xffffffff, 0xff3d3d3d, 0xff222020, 0xffe7e4e0,
                                                 0xff12608a, 0xfff9f9f9, 0xff0986d3, 0xffa70b06, 0xff5c5b5a, 0xffffffff,
                                                 0xff3f3f36, 0xffffffff, 0x80ffffff};
    QPalette palette;
    for (int role = 0; role < int(active.size()); ++role) {
        const QColor colour = QColor::fromRgba(active[size_t(role)]);
        palette.setColor(QPalette::Active, QPalette::ColorRole(role), colour);
        palette.setColor(QPalette::Inactive, QPalette::ColorRole(role), colour);
        palette.setColor(QPalette::Disabled, QPalette::ColorRole(role), colour);
    }
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return palette;
}

// Applies a theme to the whole application: Fusion, the palette and, for
// the dark one, the desktop font at 12 points.
inline void apply(bool dark) {
    static const QFont desktopFont = QApplication::font();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dark ? qt6ctDarker() : QApplication::style()->standardPalette());
    QFont font = desktopFont;
    if (dark) font.setPointSizeF(12);
    QApplication::setFont(font);
}

}  // namespace ThemePalettes
