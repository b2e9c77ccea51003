#pragma once

#include <QImage>

#include <optional>

class EditorModel;

// Flattening a document for the editor's output actions and its eyedropper.
namespace EditorExport {

// The export image: an un-applied crop selection is applied first, every
// redaction patch brought up to date, and the image with its annotations
// drawn over the applied crop (or the whole image) at the source's pixel
// density (never below one pixel per point). Without edits the image itself
// is returned, not drawn again. Logs what it rendered.
QImage renderImage(EditorModel &model);

// What the eyedropper samples: the whole image with its annotations, at one
// pixel per point, regardless of the crop. Renders no patch in advance.
std::optional<QImage> compositeForSampling(const EditorModel &model);

}  // namespace EditorExport
