/*
 * Turns an image's pixel size into the card's text: 2881 x 1801 pixels at ratio 2 are 1440.5 x
 * 900.5 points and read "1440 x 900".
 */
#include "capture/QuickAccessItem.h"

#include <cmath>

QString QuickAccessItem::pixelSizeText() const {
    const QSizeF points = image.deviceIndependentSize();
    const auto whole = [](qreal v) { return static_cast<long long>(std::trunc(v)); };
    return QStringLiteral("%1 x %2").arg(whole(points.width())).arg(whole(points.height()));
}
