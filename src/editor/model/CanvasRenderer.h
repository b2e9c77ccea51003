#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/AnnotationRasterCache.h"
#include "editor/model/CanvasGeometry.h"
#include "editor/model/RedactionStore.h"
#include "editor/model/SceneLayers.h"
#include "editor/model/TextLayoutCache.h"

#include <QImage>
#include <QRectF>
#include <QUuid>

#include <optional>

class EditorModel;
class QPainter;

// What one paint of the canvas shows: the document, at `scale` view points
// per image point, over `frame` (image points), and the canvas's own view
// state. The canvas widget and the export both paint through it.
struct CanvasScene {
    const EditorModel *model = nullptr;
    double scale = 1;
    QRectF frame;
    // The export: no chrome, no draft, every text drawn, redactions without
    // a patch covered opaquely.
    bool exporting = false;
    // The annotation being drawn, above the document.
    std::optional<Annotation> draft;
    // The text annotation being typed in its box: its box stands in for it.
    std::optional<QUuid> editingTextID;
    // An annotation is being created: no selection chrome meanwhile.
    bool creating = false;
    // The crop handle shown emphasized (being dragged, else hovered).
    std::optional<CanvasGeometry::Handle> activeCropHandle;
    // The part of the canvas in view (view points); none: all of it.
    std::optional<QRectF> shownArea;
};

// What a canvas keeps between paints: text layouts, annotations drawn into
// images, and for a large document its layers. Only valid for one document
// and one device.
struct CanvasCaches {
    TextLayoutCache texts;
    AnnotationRasterCache annotations;
    SceneLayers layers;
};

// What an export draws, as values apart from the model: the image and the
// annotations with their redaction patches. Copies share their pixels and
// lists, and nothing in it refers to the model, so it is drawn on any thread
// while the document goes on changing.
struct FlatDocument {
    QImage image;
    QSizeF imageSize;
    QList<Annotation> annotations;
    RedactionStore::Patches patches;

    static FlatDocument of(const EditorModel &model);
};

namespace CanvasRenderer {

// What the canvas shows, in image points: with the crop tool (and not
// exporting) the crop bounds; else the applied crop, else the image.
QRectF viewRect(const EditorModel &model, bool exporting);

CanvasGeometry::ViewMapping mapping(const CanvasScene &scene);

// Paints the scene into `painter`, whose coordinates are view points with
// the frame's top-left corner at (0, 0): black where the frame lies outside
// the image, the image (tall bitmaps in strips of 4096 rows, only the strips
// in view), the annotations in order and the draft in image points, then the
// crop and selection chrome in view points. Only what meets `dirty` (view
// points; the whole canvas when none) is drawn. With `caches`, annotations
// and text layouts are kept between paints, and a large document is drawn
// through layers rendered in the background (LayeredCanvas).
void paint(QPainter &painter, const CanvasScene &scene, std::optional<QRectF> dirty = std::nullopt,
           CanvasCaches *caches = nullptr);

// Filters images drawn from now on (the capture, redaction patches) unless
// the painter's device shows the capture's pixels one to one.
void matchImageFiltering(QPainter &painter, const QImage &image, const QSizeF &imageSize);

// Black where `visible` (image points) lies outside the image, and the
// image (tall bitmaps in strips) where it meets it.
void paintBackdrop(QPainter &painter, const QImage &image, const QSizeF &imageSize, const QRectF &visible);

// The flattened image of `frame` (image points) at `pixelScale` pixels per
// point, with that device pixel ratio: black where the frame lies outside the
// image; RGB32 (opaque) for an image without an alpha channel, else ARGB32
// premultiplied, transparent where the image is. Null when the frame is
// empty or the image cannot be allocated.
QImage renderImage(const EditorModel &model, const QRectF &frame, double pixelScale);
// The same for a detached document; any thread.
QImage renderImage(const FlatDocument &document, const QRectF &frame, double pixelScale);

}  // namespace CanvasRenderer
