#include "editor/model/EditorExport.h"

#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorModel.h"
#include "support/AppLog.h"

#include <algorithm>

namespace EditorExport {

namespace {

// "2.0", "1.5": the scale as a decimal number.
QString scaleText(double scale) {
    QString text = QString::number(scale, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

}  // namespace

QImage renderImage(EditorModel &model) {
    if (model.tool() == EditorTool::crop && model.crop().pendingCrop()) {
        logg(LogArea::export_, QStringLiteral("committing un-applied crop selection before export"));
        model.applyCrop();
    }
    model.prepareRedactionsForExport();
    if (!model.hasEdits()) {
        logg(LogArea::export_, "no edits \u2014 exporting original " + logDescription(model.imageSize()) + "pt");
        return model.image();
    }

    const QRectF frame = model.crop().cropRect().value_or(model.imageRect());
    const QImage &source = model.image();
    const double sourcePixels = source.isNull() ? std::floor(model.imageSize().width()) : source.width();
    const double scale = std::max(sourcePixels / std::max(model.imageSize().width(), 1.0), 1.0);
    const QImage rendered = CanvasRenderer::renderImage(model, frame, scale);
    if (rendered.isNull()) {
        logg(LogArea::export_, QStringLiteral("renderer returned no image \u2014 falling back to original image"));
        return model.image();
    }
    logg(LogArea::export_,
         "render " + QString::number(model.annotations().size()) + " annotations, crop " +
             (model.crop().cropRect() ? logDescription(*model.crop().cropRect()) : QStringLiteral("none")) +
             ", target " + logDescription(frame.size()) + "pt @" + scaleText(scale) + "x \u2192 " +
             logDescription(rendered.deviceIndependentSize()) + "pt / " + QString::number(rendered.width()) +
             QChar(0x00D7) + QString::number(rendered.height()) + "px");
    return rendered;
}

std::optional<QImage> compositeForSampling(const EditorModel &model) {
    const QImage composite = CanvasRenderer::renderImage(model, model.imageRect(), 1.0);
    if (composite.isNull()) return std::nullopt;
    return composite;
}

}  // namespace EditorExport
