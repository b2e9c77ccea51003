#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cmath>

// Where and how one Scroll Snip captures its area: the monitor under the
// selection's centre, its pixel scale and its origin. Built once per request
// by the engine; read by frame capture and both capture modes.
struct CaptureContext {
    // The monitor (output name) that holds the centre of the selection.
    QString displayName;
    // Origin of that monitor in global top-left coordinates, in points.
    QPointF displayOrigin;
    // That monitor's bounds in global coordinates, in points.
    QRectF displayBounds;
    // Pixels per point of that monitor.
    double scale = 2.0;
    // Processes whose windows never appear in a frame: this application's own,
    // so its overlay, outline and panels stay out of the capture.
    QList<qint64> excludedProcessIds;

    // A global point on this monitor in root-window pixels: the monitor's
    // origin is the same in both, distances scale by `scale`.
    QPoint toRootPixels(const QPointF &point) const {
        const QPointF pixels = displayOrigin + (point - displayOrigin) * scale;
        return {int(std::floor(pixels.x())), int(std::floor(pixels.y()))};
    }
    QRect toRootPixels(const QRectF &rect) const {
        const QPointF topLeft = displayOrigin + (rect.topLeft() - displayOrigin) * scale;
        return QRectF(topLeft, rect.size() * scale).toAlignedRect();
    }
};
