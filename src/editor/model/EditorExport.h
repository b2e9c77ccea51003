#pragma once

#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorEdits.h"
#include "editor/model/RedactionStore.h"

#include <QImage>

#include <optional>

class EditorModel;

// Flattening a document for the editor's output actions and its eyedropper.
namespace EditorExport {

// What one export draws, taken from the model at the moment of the action:
// the document as values, the frame and density, the edits it shows and the
// patch maker for redactions still without a patch.
struct Job {
    FlatDocument document;
    QRectF frame;
    double scale = 1;
    bool hasEdits = false;
    std::optional<QRectF> cropRect;
    EditorEdits edits;
    RedactionStore::PatchMaker makePatch;
};

// The flattened image and the redaction patches made for it.
struct Result {
    QImage image;
    RedactionStore::Patches patches;
};

// Takes the job of an export (main thread): an un-applied crop selection is
// applied first.
Job prepare(EditorModel &model);

// Draws a prepared job: every redaction patch brought up to date, and the
// image with its annotations drawn over the applied crop (or the whole
// image) at the source's pixel density (never below one pixel per point).
// Without edits the image itself is returned, not drawn again. Logs what it
// rendered. Touches no model: any thread.
Result render(const Job &job);

// prepare() and render() on the calling thread; the patches it made are
// published to the model's store.
QImage renderImage(EditorModel &model);

// What the eyedropper samples: the pixel at `pixel` of the whole image with
// its annotations at one pixel per point, regardless of the crop, as a 1×1
// image. Draws only what reaches that pixel; renders no patch in advance.
std::optional<QImage> compositePixel(const EditorModel &model, const QPoint &pixel);

}  // namespace EditorExport
