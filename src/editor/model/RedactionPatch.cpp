/*
 * Builds the filtered image patch that covers a blur or pixelate annotation, and the rounded key
 * that identifies it. make() grows the rectangle by a margin, clips it to the image, maps it to
 * source pixels, then cuts and filters that area. Failures along the way give nullopt.
 */
#include "editor/model/RedactionPatch.h"

#include "editor/model/CropGeometry.h"
#include "editor/model/RedactionFilter.h"
#include "support/Numeric.h"

#include <algorithm>
#include <cmath>
#include <new>

size_t qHash(const RedactionKey &key, size_t seed) {
    return qHashMulti(seed, static_cast<int>(key.kind), key.x, key.y, key.width, key.height, key.strength);
}

namespace RedactionPatches {

namespace {

// The pixellate grid's corner sits 150 pixels from the cut-out's left and
// bottom edges, where the platform filter the format grew up with puts the
// centre of its grid by default.
constexpr double kGridAnchor = 150.0;

}  // namespace

bool isRedaction(const Annotation &a) {
    if (!AnnotationKinds::isRedaction(a.kind)) return false;
    const QRectF r = a.boundingRect();
    return r.width() > 0 && r.height() > 0;
}

std::optional<RedactionKey> key(const Annotation &a) {
    const QRectF r = CropGeometry::integral(a.boundingRect());
    const auto x = roundedInt64(r.x()), y = roundedInt64(r.y());
    const auto w = roundedInt64(r.width()), h = roundedInt64(r.height());
    // Strength is keyed in tenths: 12.34 becomes 123, so smaller differences share a key.
    const auto strength = roundedInt64(a.style.blurStrength * 10.0);
    if (!x || !y || !w || !h || !strength) return std::nullopt;
    return RedactionKey{a.kind, *x, *y, *w, *h, *strength};
}

double clampedStrength(double strength) {
    // NaN needs its own test, since it fails the comparison and would pass through std::min.
    if (std::isnan(strength) || strength <= 2) return 2;
    return std::min(strength, 64.0);
}

std::optional<RedactionPatch> make(const QImage &source, const QSizeF &imageSize, AnnotationKind kind,
                                   const QRectF &rect, double strength, const RedactionKey &key) {
    if (source.isNull() || !AnnotationKinds::isRedaction(kind)) return std::nullopt;
    const double s = clampedStrength(strength);
    // A strength of 10 grows a blur by 30 on each side, so that real surroundings and not clamped
    // border pixels feed the area inside, and a pixelation by 10, one cell.
    const double margin = kind == AnnotationKind::blur ? 3 * s : s;

    const QRectF grown = rect.normalized().adjusted(-margin, -margin, margin, margin);
    QRectF clipped;
    if (!CropGeometry::intersect(grown, QRectF(QPointF(0, 0), imageSize), &clipped)) return std::nullopt;
    const QRectF r = CropGeometry::integral(clipped);
    if (!(r.width() >= 1 && r.height() >= 1)) return std::nullopt;

    const double sx = source.width() / std::max(imageSize.width(), 1.0);
    const double sy = source.height() / std::max(imageSize.height(), 1.0);
    // Flooring the corner and rounding the size up can reach past the source, hence the
    // intersection.
    const QRect pixels =
        QRect(truncToIntClamped(std::floor(r.x() * sx)), truncToIntClamped(std::floor(r.y() * sy)),
              truncToIntClamped(std::ceil(r.width() * sx)), truncToIntClamped(std::ceil(r.height() * sy)))
            .intersected(source.rect());
    if (pixels.isEmpty()) return std::nullopt;

    try {
        QImage cut = RedactionFilter::cutOut(source, pixels);
        if (cut.isNull()) return std::nullopt;
        // The larger scale wins, so uneven scaling never weakens the filter on either axis.
        const double pixelStrength = s * std::max(sx, sy);
        if (kind == AnnotationKind::blur) {
            RedactionFilter::gaussianBlur(cut, pixelStrength);
        } else {
            // Image rows count downwards, so the distance from the bottom is subtracted from the
            // height: 400 rows put the anchor at 250.
            RedactionFilter::pixelate(cut, pixelStrength, QPointF(kGridAnchor, cut.height() - kGridAnchor));
        }
        // Makes the patch as wide as r when drawn: 400 pixels for a width of 200 give a ratio of
        // 2.
        cut.setDevicePixelRatio(cut.width() / r.width());
        return RedactionPatch{std::move(cut), r, key};
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

}  // namespace RedactionPatches
