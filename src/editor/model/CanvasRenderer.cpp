/*
 * Draws a scene onto the canvas and renders documents into images. On screen, paint() puts down
 * the backdrop and annotations, either through layers or one by one, then the draft, and last the
 * chrome in view points. renderImage() clears an image and fills it in bands through
 * paintExported(). Both routes meet in paintDocument(), so the drawing order and the skipping of
 * annotations out of sight are shared. Painter transforms have to be set before the image is
 * drawn, because its filtering is chosen from them.
 */
#include "editor/model/CanvasRenderer.h"

#include "editor/model/AnnotationPainter.h"
#include "editor/model/CanvasChrome.h"
#include "editor/model/CropGeometry.h"
#include "editor/model/EditorModel.h"
#include "editor/model/LayeredCanvas.h"
#include "editor/model/ParallelFor.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace CanvasRenderer {

namespace {

void drawImage(QPainter &painter, const QImage &image, const QSizeF &imageSize, const QRectF &visible) {
    if (image.isNull()) return;
    matchImageFiltering(painter, image, imageSize);
    for (const CanvasGeometry::ImageStrip &strip : CanvasGeometry::imageStrips(image.height(), imageSize, visible)) {
        // The target is in image points and the source in bitmap pixels; the two differ when the
        // bitmap holds more than one pixel per point.
        painter.drawImage(strip.target, image, QRectF(0, strip.firstRow, image.width(), strip.rows));
    }
}

void fillOutsideImage(QPainter &painter, const QRectF &area, const QSizeF &imageSize) {
    QPainterPath outside;
    outside.addRect(area);
    QPainterPath image;
    image.addRect(QRectF(QPointF(0, 0), imageSize));
    outside = outside.subtracted(image);
    // Empty when the area lies wholly inside the image, the usual case without a margin.
    if (outside.isEmpty()) return;
    painter.save();
    // Square edges: the black band meets the image without a soft seam.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(outside, Qt::black);
    painter.restore();
}

// The image and the annotations that reach `context.visible`, in image
// points; a text being typed (`skipped`) is left to its box.
void paintDocument(QPainter &painter, const QImage &image, const QList<Annotation> &annotations,
                   const AnnotationPainter::Context &context, const std::optional<QUuid> &skipped,
                   CanvasCaches *caches) {
    paintBackdrop(painter, image, context.imageSize, context.visible);
    for (const Annotation &a : annotations) {
        // With no skipped id the comparison is false, so nothing is left out.
        if (skipped == a.id && a.kind == AnnotationKind::text) continue;
        // Tested with the shadow included, so an annotation whose shadow alone reaches into view
        // is still drawn.
        if (!CanvasGeometry::reachedBounds(a, context.imageSize).intersects(context.visible)) continue;
        if (caches) {
            caches->annotations.draw(painter, a, context);
        } else {
            AnnotationPainter::draw(painter, a, context);
        }
    }
}

// What paint() draws of an exported scene, `area` being view points of a
// frame drawn at one view point per image point.
void paintExported(QPainter &painter, const FlatDocument &document, const QRectF &frame, const QRectF &area) {
    // Moves the area from frame coordinates to image points. For a frame starting at (100, 50), an
    // area starting at (0, 64) becomes visible from (100, 114).
    const QRectF visible = area.translated(frame.topLeft());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // No text cache is passed here, nor annotation caches below: bands are painted side by side,
    // and this way they share just the document, which they read.
    const AnnotationPainter::Context context{document.imageSize, &document.patches, true, visible, nullptr};
    painter.translate(-frame.topLeft());
    paintDocument(painter, document.image, document.annotations, context, std::nullopt, nullptr);
    painter.restore();
}

}  // namespace

void matchImageFiltering(QPainter &painter, const QImage &image, const QSizeF &imageSize) {
    if (image.isNull()) return;
    // Pixels are copied one to one where the device matches the bitmap's
    // density; anywhere else they are filtered.
    const double devicePerPoint = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    // For a plain scale the root of the determinant is the scale itself. A bitmap of 1440 rows on
    // 720 points has 2 rows per point: at a device scale of 2 smoothing is off, at 1.5 it is on.
    // The lower limit on the height prevents a division by zero.
    const double bitmapPerPoint = image.height() / std::max(imageSize.height(), 1e-9);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(devicePerPoint - bitmapPerPoint) > 1e-9);
}

void paintBackdrop(QPainter &painter, const QImage &image, const QSizeF &imageSize, const QRectF &visible) {
    fillOutsideImage(painter, visible, imageSize);
    drawImage(painter, image, imageSize, visible);
}

QRectF viewRect(const EditorModel &model, bool exporting) {
    // The crop tool shows the area around the image so that the crop can be moved and widened. An
    // export ignores the tool and uses the applied crop, or the whole image without one.
    if (!exporting && model.tool() == EditorTool::crop) return CropGeometry::bounds(model.imageSize());
    return model.crop().cropRect().value_or(model.imageRect());
}

CanvasGeometry::ViewMapping mapping(const CanvasScene &scene) {
    return CanvasGeometry::ViewMapping{scene.scale, scene.frame.topLeft()};
}

void paint(QPainter &painter, const CanvasScene &scene, std::optional<QRectF> dirty, CanvasCaches *caches) {
    // The negated comparison also stops a NaN scale, which would spoil the division in toImage().
    if (!scene.model || !(scene.scale > 0) || scene.frame.isEmpty()) return;
    const EditorModel &model = *scene.model;
    const CanvasGeometry::ViewMapping map = mapping(scene);
    const QRectF canvas(QPointF(0, 0), scene.frame.size() * scene.scale);
    const QRectF area = dirty ? dirty->intersected(canvas) : canvas;
    if (area.isEmpty()) return;
    // From here `area` is in view points and `visible` is the same region in image points;
    // annotations are tested against the latter.
    const QRectF visible = map.toImage(area);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    AnnotationPainter::Context context{model.imageSize(), &model.redactions().patches(), scene.exporting, visible,
                                       caches ? &caches->texts : nullptr};
    if (caches) caches->annotations.beginPaint();
    bool layered = false;
    // Layers serve the screen alone, and only for documents that SceneLayers finds worth it. If
    // LayeredCanvas reports false, the document is painted the direct way below.
    if (caches && !scene.exporting && SceneLayers::worthLayers(model.annotations())) {
        painter.save();
        layered = LayeredCanvas::paint(painter, scene, area, *caches, context);
        painter.restore();
    }
    // Scale before translate: the painter applies the later call to points first, giving (p -
    // origin) × scale as in ViewMapping::toView().
    painter.scale(scene.scale, scene.scale);
    painter.translate(-scene.frame.topLeft());

    if (!layered) {
        const std::optional<QUuid> skipped = scene.exporting ? std::nullopt : scene.editingTextID;
        paintDocument(painter, model.image(), model.annotations(), context, skipped, caches);
    }
    // After the annotations, so the shape being drawn lies on top of them.
    if (!scene.exporting && scene.draft) AnnotationPainter::draw(painter, *scene.draft, context);
    painter.restore();

    // The restore above has removed the zoom, so the chrome is drawn in view points. An export
    // ends here and carries none of it.
    if (scene.exporting) return;
    if (model.tool() == EditorTool::crop && model.crop().pendingCrop()) {
        CanvasChrome::drawCropChrome(painter, *model.crop().pendingCrop(), map, canvas.size(), model.imageSize(),
                                     scene.activeCropHandle);
    }
    if (const auto selected = model.selected()) {
        // No outline around a text while it is being typed, nor around the selection while a new
        // shape is drawn.
        if (scene.editingTextID != selected->id && !scene.creating) {
            CanvasChrome::drawSelectionChrome(painter, *selected, map);
        }
    }
}

QImage renderImage(const EditorModel &model, const QRectF &frame, double pixelScale) {
    return renderImage(FlatDocument::of(model), frame, pixelScale);
}

QImage renderImage(const FlatDocument &document, const QRectF &frame, double pixelScale) {
    if (frame.isEmpty() || !(pixelScale > 0) || !std::isfinite(pixelScale)) return QImage();
    // Rounded up so that a partly covered last pixel is kept. The small subtraction absorbs
    // floating-point error: 100 × 1.1 comes out slightly above 110 and would otherwise give 111
    // pixels.
    const double w = std::ceil(frame.width() * pixelScale - 1e-6);
    const double h = std::ceil(frame.height() * pixelScale - 1e-6);
    // At most 1048576 pixels a side. NaN fails these comparisons and also gives a null image.
    if (!(w >= 1 && h >= 1 && w <= 1 << 20 && h <= 1 << 20)) return QImage();
    // A capture without an alpha channel stays without one: every pixel of
    // its export is opaque, black where the frame lies outside the image.
    const bool opaque = !document.image.isNull() && !document.image.hasAlphaChannel();
    QImage out(static_cast<int>(w), static_cast<int>(h),
               opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // The image is null when its memory could not be allocated.
    if (out.isNull()) return out;
    out.setDevicePixelRatio(pixelScale);
    // Cleared by several threads: the first touch of fresh memory is most of
    // the cost of a large image.
    uchar *bits = out.bits();
    const qsizetype bpl = out.bytesPerLine();
    const quint32 clear = opaque ? 0xff000000u : 0u;
    parallelFor(out.height(), qint64(out.width()) * out.height() / 4, [bits, bpl, clear, &out](int y0, int y1) {
        // Transparent pixels are all zero bytes, so whole rows can be set at once. Opaque black is
        // not one repeated byte and is filled pixel by pixel.
        if (!clear) {
            std::memset(bits + y0 * bpl, 0, size_t(y1 - y0) * size_t(bpl));
            return;
        }
        for (int y = y0; y < y1; ++y) std::fill_n(reinterpret_cast<quint32 *>(bits + y * bpl), out.width(), clear);
    });
    // A large document is drawn in bands of rows side by side, each through
    // an image over its own rows: saving or storing ten thousand annotations
    // takes a fraction of the time.
    const int bands =
        SceneLayers::worthLayers(document.annotations) ? std::clamp(out.height() / 64, 1, SceneLayers::kMaxBands) : 1;
    parallelFor(bands, qint64(bands) << 18, [&](int first, int last) {
        for (int band = first; band < last; ++band) {
            // Neighbouring bands compute their common edge with the same formula, so no row is
            // missed or drawn twice. 1000 rows in 15 bands give edges at 0, 66, 133 and so on up
            // to 1000. The 64-bit product keeps the multiplication from overflowing.
            const int top = int(qint64(out.height()) * band / bands);
            const int bottom = int(qint64(out.height()) * (band + 1) / bands);
            // Wraps the rows inside `out` without copying them, so painting here writes straight
            // into the result. The stride has to be that of `out`.
            QImage rows(out.scanLine(top), out.width(), bottom - top, out.bytesPerLine(), out.format());
            // A new QImage starts at a ratio of 1 and does not take over that of `out`.
            rows.setDevicePixelRatio(pixelScale);
            QPainter painter(&rows);
            // Shifts the band up so that it draws in the coordinates of the full image: a band
            // starting at row 66 at scale 2 moves by 33 points.
            painter.translate(0, -top / pixelScale);
            // The pixel size was rounded up, so the last row or column may reach past the frame;
            // the area is cut to it.
            const QRectF canvas(QPointF(0, 0), frame.size());
            const QRectF area =
                QRectF(0, top / pixelScale, out.width() / pixelScale, (bottom - top) / pixelScale).intersected(canvas);
            if (!area.isEmpty()) paintExported(painter, document, frame, area);
        }
    });
    return out;
}

}  // namespace CanvasRenderer

FlatDocument FlatDocument::of(const EditorModel &model) {
    // Gathers what the export reads, so that the drawing code behind renderImage() does not need
    // the model.
    return FlatDocument{model.image(), model.imageSize(), model.annotations(), model.redactions().patches()};
}
