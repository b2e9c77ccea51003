#pragma once

#include "editor/model/Annotation.h"

#include <QHashFunctions>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

// What a redaction patch was rendered for: the kind, the annotation's
// bounding rectangle made integral, and the strength in tenths. A patch whose
// key still equals its annotation's key is fresh; moving a blur by less than
// a point or changing its strength by less than 0.05 keeps it.
struct RedactionKey {
    AnnotationKind kind = AnnotationKind::blur;
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    int64_t strength = 0;

    friend bool operator==(const RedactionKey &, const RedactionKey &) = default;
};
size_t qHash(const RedactionKey &key, size_t seed = 0);

// The filtered pixels of one blur or pixelate annotation. `image` holds the
// pixels at the source's own density; its size in points is that of
// `drawRect`: the annotation's area grown by the filter's margin, clipped to
// the image, with whole-point edges.
struct RedactionPatch {
    QImage image;
    QRectF drawRect;
    RedactionKey key;
};

namespace RedactionPatches {

// A blur or pixelate annotation whose rectangle has width and height.
bool isRedaction(const Annotation &annotation);

// The key of an annotation; none when its geometry or strength does not fit
// a 64-bit key (only hand-made files get there).
std::optional<RedactionKey> key(const Annotation &annotation);

// The strength the filters use: 2...64.
double clampedStrength(double strength);

// Renders the patch of a `kind` annotation covering `rect` (image points) at
// `strength`, from `source` (the unannotated image, `imageSize` points). The
// blur is a Gaussian with a deviation of the strength in pixels, margin three
// times the strength; pixelate cells are strength pixels wide, margin one
// strength. None when the area misses the image or is thinner than a point,
// or when memory for it cannot be had.
std::optional<RedactionPatch> make(const QImage &source, const QSizeF &imageSize, AnnotationKind kind,
                                   const QRectF &rect, double strength, const RedactionKey &key);

}  // namespace RedactionPatches
