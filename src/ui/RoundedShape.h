#pragma once

#include <QPainterPath>
#include <QRectF>

// The rounded rectangle that cards, pills and snip windows are cut to and
// outlined with.
QPainterPath roundedShape(const QRectF &rect, qreal radius);
