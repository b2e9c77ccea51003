/*
 * Computes the shared colours on each call and stores none, so a changed palette takes effect at
 * the next paint. Fixed accents come in a light and a dark variant, while the surface tints derive
 * from the palette's text colour.
 */
#include "core/Brand.h"

namespace Brand {

namespace {
QColor tint(const QPalette &palette, double opacity) {
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}
}  // namespace

// A window lightness of 30 with text at 220 is dark; equal values count as light.
Appearance appearanceOf(const QPalette &palette) {
    const int window = palette.color(QPalette::Window).lightness();
    const int text = palette.color(QPalette::WindowText).lightness();
    return window < text ? Appearance::dark : Appearance::light;
}

QColor accent() {
    return QColor::fromRgbF(0.16f, 0.34f, 0.94f);
}

QColor accentSoft() {
    return QColor::fromRgbF(0.28f, 0.48f, 1.0f);
}

QLinearGradient gradient(const QRectF &rect) {
    // The end points are in the painter's coordinates, so `rect` must be the area actually filled,
    // not a rectangle at the origin.
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, accentSoft());
    g.setColorAt(1, accent());
    return g;
}

QColor accentOnSurface(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(0.53f, 0.71f, 1.0f)
                                          : QColor::fromRgbF(0.13f, 0.31f, 0.88f);
}

QColor link(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(0.45f, 0.65f, 1.0f)
                                          : QColor::fromRgbF(0.13f, 0.33f, 0.85f);
}

namespace Surface {
QColor raised(const QPalette &palette) {
    return tint(palette, 0.06);
}
QColor sunken(const QPalette &palette) {
    return tint(palette, 0.05);
}
QColor hairline(const QPalette &palette) {
    return tint(palette, 0.08);
}
// Follows the hairline tint, so changing that changes both.
QColor hover(const QPalette &palette) {
    return hairline(palette);
}
}  // namespace Surface

}  // namespace Brand
