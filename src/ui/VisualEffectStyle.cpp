/*
 * Picks a window material's colour in two steps: tintOf() looks up a light colour, a dark colour
 * and one alpha, then fill() chooses by appearance and decides whether that alpha applies. The
 * result depends on the arguments alone.
 */
#include "ui/VisualEffectStyle.h"

namespace VisualEffectStyle {

namespace {

// Both colours are stored opaque and share the one alpha, which fill() puts in.
struct Tint {
    QColor light;
    QColor dark;
    double alpha;
};

Tint tintOf(VisualEffectMaterial material) {
    switch (material) {
        case VisualEffectMaterial::hudWindow:
        case VisualEffectMaterial::fullScreenUI:
            // Heads-up windows are dark in both appearances.
            return {QColor(30, 30, 32), QColor(28, 28, 30), 0.82};
        case VisualEffectMaterial::sidebar:
            return {QColor(234, 234, 237), QColor(38, 38, 42), 0.80};
        case VisualEffectMaterial::menu:
        case VisualEffectMaterial::popover:
        case VisualEffectMaterial::toolTip:
        case VisualEffectMaterial::selection:
            return {QColor(246, 246, 248), QColor(48, 48, 52), 0.88};
        case VisualEffectMaterial::titlebar:
        case VisualEffectMaterial::headerView:
            return {QColor(240, 240, 242), QColor(44, 44, 48), 0.85};
        case VisualEffectMaterial::sheet:
        case VisualEffectMaterial::windowBackground:
        case VisualEffectMaterial::contentBackground:
        case VisualEffectMaterial::underWindowBackground:
        case VisualEffectMaterial::underPageBackground:
            break;
    }
    // Serves the sheet and background materials that break out above, and also a number that
    // matches no enumerator.
    return {QColor(242, 242, 244), QColor(34, 34, 37), 0.92};
}

}  // namespace

QColor fill(VisualEffectMaterial material, VisualEffectBlending blending, Brand::Appearance appearance,
            bool compositing) {
    const Tint tint = tintOf(material);
    QColor color = appearance == Brand::Appearance::dark ? tint.dark : tint.light;
    // Blending inside the window needs no compositor, so only behindWindow with `compositing`
    // false turns opaque: a sidebar then gets alpha 1.0 instead of 0.80.
    const bool seeThrough = blending == VisualEffectBlending::withinWindow || compositing;
    color.setAlphaF(seeThrough ? tint.alpha : 1.0);
    return color;
}

}  // namespace VisualEffectStyle
