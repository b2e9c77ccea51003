#pragma once

#include "editor/model/AnnotationPainter.h"

#include <QList>
#include <QRectF>
#include <QUuid>

#include <optional>

class QPainter;
struct CanvasScene;
struct CanvasCaches;

// Paints a large document's capture and annotations through the canvas's
// kept layers (SceneLayers): the layer of the capture with the annotations
// below the one being edited, that annotation drawn directly, then the layer
// of those above it. The annotation being edited is the text being typed,
// else the selected one, else the last one that was; so dragging, restyling
// or typing into one annotation redraws only that one.
//
// Until the layers for what the scene shows are ready (they are rendered in
// the background), the paint shows the layers it last used, drawing
// directly, for at most kFallbackBudgetMs per paint, whatever they don't
// hold, except annotations that cost more than kFallbackCostLimit to draw
// (long strokes); the canvas repaints when the layers arrive.
namespace LayeredCanvas {

constexpr qint64 kFallbackBudgetMs = 30;
constexpr double kFallbackCostLimit = 16;

// The painter is in view points. False when the area is too large for
// layers: the caller then draws the document directly.
bool paint(QPainter &painter, const CanvasScene &scene, const QRectF &area, CanvasCaches &caches,
           const AnnotationPainter::Context &context);

// The annotations below and above `split` (all of them below when it is
// none or not among them), and where it stands.
struct Split {
    QList<Annotation> below;
    QList<Annotation> above;
    qsizetype index = -1;
};
Split split(const QList<Annotation> &annotations, const std::optional<QUuid> &id);

}  // namespace LayeredCanvas
