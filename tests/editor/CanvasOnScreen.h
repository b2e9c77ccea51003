#pragma once

// Reading the editor canvas back from the X server and comparing it with the
// export, for the tests that look at real windows.

#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorModel.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace CanvasOnScreen {

// The part of the canvas on screen, in canvas coordinates.
inline QRect visible(const QWidget &canvas) {
    return canvas.visibleRegion().boundingRect();
}

// What the X server shows of the canvas's visible part, one pixel per device
// pixel.
inline QImage grab(const QWidget &canvas) {
    const QRect r = visible(canvas);
    QWidget *window = canvas.window();
    const QPoint at = canvas.mapTo(window, r.topLeft());
    const QPixmap shot = window->screen()->grabWindow(window->winId(), at.x(), at.y(), r.width(), r.height());
    return shot.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Share of the pixels of `area` (device pixels of both images) whose
// channels differ by more than `levels`.
inline double mismatch(const QImage &a, const QImage &b, const QRect &area, int levels = 8) {
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    if (r.isEmpty()) return 0;
    qint64 bad = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            bad += std::abs(qRed(p) - qRed(q)) > levels || std::abs(qGreen(p) - qGreen(q)) > levels ||
                   std::abs(qBlue(p) - qBlue(q)) > levels;
        }
    }
    return double(bad) / (qint64(r.width()) * r.height());
}

// The export's picture of `frame` (image points) at the view's scale, in
// device pixels (painted at that scale: an image's pixel ratio cannot go
// below 1, the view's scale can).
inline QImage exportAt(const EditorModel &model, const QRectF &frame, double scale) {
    QImage out((frame.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    CanvasScene scene;
    scene.model = &model;
    scene.scale = scale;
    scene.frame = frame;
    scene.exporting = true;
    CanvasRenderer::paint(painter, scene);
    painter.end();
    return out.convertToFormat(QImage::Format_ARGB32);
}

// The export of what the canvas shows on screen now, pixel for pixel with
// grab(canvas).
inline QImage exportOfVisible(const EditorCanvas &canvas, const EditorModel &model) {
    const double dpr = canvas.devicePixelRatioF();
    const CanvasGeometry::ViewMapping map{model.zoom(), CanvasRenderer::viewRect(model, false).topLeft()};
    return exportAt(model, map.toImage(QRectF(visible(canvas))), model.zoom() * dpr);
}

// The device pixels of `area` (image points) in grab(canvas), grown by `grow`.
inline QRect deviceArea(const EditorCanvas &canvas, const EditorModel &model, const QRectF &area, int grow = 2) {
    const double dpr = canvas.devicePixelRatioF();
    const CanvasGeometry::ViewMapping map{model.zoom(), CanvasRenderer::viewRect(model, false).topLeft()};
    const QRectF view = map.toView(area).translated(-QPointF(visible(canvas).topLeft()));
    return QRectF(view.topLeft() * dpr, view.size() * dpr).toAlignedRect().adjusted(-grow, -grow, grow, grow);
}

}  // namespace CanvasOnScreen
