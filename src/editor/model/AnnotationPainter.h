#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/RedactionStore.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTransform>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;
class TextLayoutCache;

// Draws one annotation into a painter whose coordinates are image points.
namespace AnnotationPainter {

struct Context {
    QSizeF imageSize;
    const RedactionStore::Patches *patches = nullptr;
    // For export: a redaction without a patch is covered opaquely, never
    // with the translucent placeholder the screen shows while it renders.
    bool exporting = false;
    // The part of the image plane the painting can reach (image points);
    // long texts draw only their lines inside it.
    QRectF visible;
    TextLayoutCache *texts = nullptr;  // optional
};

// With a shadow, the annotation is drawn into a layer of its own that casts
// one shadow (blur radius r drawn as a Gaussian of deviation r / 2); without
// one, straight into the painter.
void draw(QPainter &painter, const Annotation &annotation, const Context &context);

// An annotation drawn into images of its own, in device pixels: the body,
// and its shadow when it has one, both with their top-left corner at
// `origin`; the shadow is drawn `shadowOffset` away, under the body.
struct Layers {
    QImage body;
    QImage shadow;
    QPoint origin;
    QPointF shadowOffset;
    bool multiply = false;  // a highlighter multiplies into what is under it
    qint64 bytes() const { return body.sizeInBytes() + shadow.sizeInBytes(); }
};

// Renders the part of `annotation` inside `area` (image points) for a
// painter whose device transform is `device`, on a device with the DPI of
// `target`. None when there is nothing to draw or no memory for it.
std::optional<Layers> renderLayers(const Annotation &annotation, const Context &context, const QTransform &device,
                                   const QPaintDevice *target, const QRectF &area);

// Composites layers made for this painter's device transform, or for one
// that differs from it only by `shift` whole device pixels.
void drawLayers(QPainter &painter, const Layers &layers, QPoint shift = {});

// The annotation itself, by kind.
void drawBody(QPainter &painter, const Annotation &annotation, const Context &context);

// The colour alpha times the opacity, and the fill (or the colour) likewise.
QColor strokeColor(const Annotation &annotation);
QColor fillColor(const Annotation &annotation);

// An arrow's two head strokes, each `length` = max(4 × stroke width, 16)
// long, 30° either side of the shaft at `end`.
struct ArrowHead {
    QPointF h1;
    QPointF h2;
    double length = 0;
};
ArrowHead arrowHead(const Annotation &arrow);

// How far a text annotation's text sits inside its box: the padding when set,
// else half of max(0.62 × font size, 24).
double textInset(const Annotation &text);

// The corner radius of a text annotation's background.
double textBackgroundRadius(const Annotation &text);

}  // namespace AnnotationPainter
