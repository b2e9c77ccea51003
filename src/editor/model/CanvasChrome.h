#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/CanvasGeometry.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// The canvas's chrome: the selection outline and handles, and the crop
// frame. Drawn in view points, so line widths, dashes and handle sizes stay
// the same at every zoom.
namespace CanvasChrome {

// A dashed accent outline 2 points outside the annotation's box (none for
// arrow and line), then its handles as small white squares.
void drawSelectionChrome(QPainter &painter, const Annotation &annotation, const CanvasGeometry::ViewMapping &mapping);

// Dims everything outside `crop` (image points) on a canvas of `canvasSize`
// view points, outlines the image, borders the crop, draws the thirds grid on
// crops larger than 60 × 60 view points, the eight handles (`active`
// emphasized) and the size label under the crop.
void drawCropChrome(QPainter &painter, const QRectF &crop, const CanvasGeometry::ViewMapping &mapping,
                    const QSizeF &canvasSize, const QSizeF &imageSize, std::optional<CanvasGeometry::Handle> active);

// One crop handle at view point `v`: 16 points and filled with the accent
// when emphasized, else 13 points and white.
void drawCropHandle(QPainter &painter, const QPointF &v, bool emphasized);

// "1280 × 720": the crop's size in image points, rounded.
QString cropSizeLabel(const QRectF &crop);

}  // namespace CanvasChrome
