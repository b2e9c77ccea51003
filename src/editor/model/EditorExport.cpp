/*
 * Renders the annotated and cropped image in two steps: prepare() gathers what the export needs
 * from the model into a Job, and render() takes only that Job. renderImage() runs both and hands
 * the completed redaction patches back to the model's store; a caller running the steps separately
 * finds them in the result. With no edits, the source image is returned as it is.
 */
#include "editor/model/EditorExport.h"

#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorModel.h"
#include "support/AppLog.h"

#include <algorithm>
#include <cmath>

namespace EditorExport {

namespace {

// "2.0", "1.5": the scale as a decimal number.
QString scaleText(double scale) {
    // The 'g' format drops trailing zeros, so 2 prints as "2" and gains ".0", while 1.5 and
    // exponent forms stay as printed.
    QString text = QString::number(scale, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

}  // namespace

Job prepare(EditorModel &model) {
    // This changes the model, so it has to come before the document, crop and edits are read
    // below, or they would lack the pending crop.
    if (model.tool() == EditorTool::crop && model.crop().pendingCrop()) {
        logg(LogArea::export_, QStringLiteral("committing un-applied crop selection before export"));
        model.applyCrop();
    }
    Job job;
    job.document = FlatDocument::of(model);
    job.cropRect = model.crop().cropRect();
    job.frame = job.cropRect.value_or(model.imageRect());
    const QImage &source = model.image();
    const double sourcePixels = source.isNull() ? std::floor(model.imageSize().width()) : source.width();
    // Source pixels per image point: 3000 pixels over 1500 points give 2.0. The result is held at
    // 1 or more, and the divisor too, so a zero width cannot divide by zero.
    job.scale = std::max(sourcePixels / std::max(model.imageSize().width(), 1.0), 1.0);
    job.hasEdits = model.hasEdits();
    job.edits = model.edits();
    job.makePatch = model.redactions().patchMaker();
    return job;
}

Result render(const Job &job) {
    const FlatDocument &doc = job.document;
    Result result;
    // Completed ahead of the check for edits, so the result carries the patches whichever way
    // render() returns.
    result.patches = RedactionStore::completed(doc.annotations, doc.image, doc.imageSize, doc.patches, job.makePatch);
    if (!job.hasEdits) {
        logg(LogArea::export_, "no edits \u2014 exporting original " + logDescription(doc.imageSize) + "pt");
        result.image = doc.image;
        return result;
    }
    FlatDocument drawn = doc;
    drawn.patches = result.patches;
    const QImage rendered = CanvasRenderer::renderImage(drawn, job.frame, job.scale);
    if (rendered.isNull()) {
        logg(LogArea::export_, QStringLiteral("renderer returned no image \u2014 falling back to original image"));
        result.image = doc.image;
        return result;
    }
    logg(LogArea::export_, "render " + QString::number(doc.annotations.size()) + " annotations, crop " +
                               (job.cropRect ? logDescription(*job.cropRect) : QStringLiteral("none")) + ", target " +
                               logDescription(job.frame.size()) + "pt @" + scaleText(job.scale) + "x \u2192 " +
                               logDescription(rendered.deviceIndependentSize()) + "pt / " +
                               QString::number(rendered.width()) + QChar(0x00D7) + QString::number(rendered.height()) +
                               "px");
    result.image = rendered;
    return result;
}

QImage renderImage(EditorModel &model) {
    Result result = render(prepare(model));
    model.redactions().adopt(result.patches);
    return result.image;
}

std::optional<QImage> compositePixel(const EditorModel &model, const QPoint &pixel) {
    // The composite's pixel (x, y) shows the image points [x, x + 1) × [y, y + 1).
    const QImage composite = CanvasRenderer::renderImage(model, QRectF(pixel, QSizeF(1, 1)), 1.0);
    if (composite.isNull()) return std::nullopt;
    return composite;
}

}  // namespace EditorExport
