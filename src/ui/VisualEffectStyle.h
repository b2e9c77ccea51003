#pragma once

#include "core/Brand.h"

#include <QColor>

// The translucent window materials, painted: each material is a tint that lets
// what lies behind show through. The numbers are the materials' stored values,
// which callers pass around.
enum class VisualEffectMaterial {
    titlebar = 3,
    selection = 4,
    menu = 5,
    popover = 6,
    sidebar = 7,
    headerView = 10,
    sheet = 11,
    windowBackground = 12,
    hudWindow = 13,
    fullScreenUI = 15,
    toolTip = 17,
    contentBackground = 18,
    underWindowBackground = 21,
    underPageBackground = 22,
};

// Whether the tint blends with what lies behind the window (the desktop and
// other windows: needs a compositing manager) or with what lies behind the
// view inside its own window (always possible).
enum class VisualEffectBlending { behindWindow = 0, withinWindow = 1 };

namespace VisualEffectStyle {

// The fill of a material in an appearance. Behind-window blending without a
// compositor gives the opaque colour: a see-through fill would show garbage or
// black, never the desktop.
QColor fill(VisualEffectMaterial material, VisualEffectBlending blending, Brand::Appearance appearance,
            bool compositing);

}  // namespace VisualEffectStyle
