/*
 * Builds the recorder's colours on request: the accents are fixed mixes of red, green and blue,
 * while the secondary label colour is worked out from the palette passed in, so a caller asks
 * again after a palette change.
 */
#include "recording/panel/RecorderUI.h"

#include "core/Brand.h"
#include "ui/PaintKit.h"

#include <algorithm>

namespace RecorderUI {

QColor red() {
    return QColor::fromRgbF(1.0f, 0.22f, 0.22f);
}

QColor purple() {
    return QColor::fromRgbF(0.55f, 0.25f, 0.95f);
}

QColor green() {
    return QColor::fromRgbF(0.10f, 0.65f, 0.45f);
}

QColor orange() {
    return QColor::fromRgbF(0.92f, 0.42f, 0.10f);
}

QColor cyan() {
    return QColor::fromRgbF(0.0f, 0.60f, 0.90f);
}

QColor systemRed() {
    return QColor::fromRgbF(1.0f, 0.23f, 0.19f);
}

QColor systemOrange() {
    return QColor::fromRgbF(1.0f, 0.58f, 0.0f);
}

QColor secondary(const QPalette &palette) {
    return PaintKit::textColor(palette, 0.55);
}

}  // namespace RecorderUI
