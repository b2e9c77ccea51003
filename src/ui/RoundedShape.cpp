/*
 * Builds a path whose four corners share one absolute radius.
 */
#include "ui/RoundedShape.h"

QPainterPath roundedShape(const QRectF &rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}
