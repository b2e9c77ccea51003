/*
 * Ties the parts of one document together and runs the operations that reach several of them.
 * Callbacks set in the constructor link the parts: the annotation list opens undo steps through
 * the history, the history reads and restores annotations and crop through the model, and each
 * change of the list refreshes the redaction patches. Crop operations open their undo step before
 * they touch the crop, and tool changes go through setTool(), which keeps style, selection and
 * pending crop in step with the tool.
 */
#include "editor/model/EditorModel.h"

#include "editor/model/CropGeometry.h"
#include "editor/model/ExactCompare.h"
#include "editor/model/OpaqueImage.h"
#include "editor/model/TextBoxFitter.h"
#include "support/AppLog.h"

#include <cmath>

// Members are initialised in the order the header declares them, and later ones read earlier ones:
// the size needs the image, the style needs m_tool, and the eyedropper needs the list. Keep that
// order when moving a declaration.
EditorModel::EditorModel(QImage image, std::optional<EditorEdits> edits, ToolStyleStore styleStore, QObject *parent)
    : QObject(parent),
      m_image(OpaqueImage::withOpaquePadding(std::move(image))),
      m_imageSize(m_image.isNull() ? QSizeF(0, 0) : m_image.deviceIndependentSize()),
      m_list(std::make_unique<AnnotationList>(m_imageSize.width())),
      m_crop(std::make_unique<CropState>(m_imageSize)),
      m_history(std::make_unique<EditHistory>(
          [this] {
              // An undo step covers the annotations and the applied crop; tool, zoom, selection
              // and pending crop are not part of it.
              return Snapshot{annotations(), m_crop->cropRect()};
          },
          [this](const Snapshot &s) { restore(s); })),
      m_style(std::make_unique<LiveStyle>(styleStore, m_tool)),
      m_eyedropper(std::make_unique<Eyedropper>(m_image, m_imageSize, *m_list)),
      m_redactions(std::make_unique<RedactionStore>()) {
    m_list->setCheckpoint([this] { m_history->beginChange(); });
    // The patches follow every change of the annotations, after the
    // annotations' own observers were told.
    m_list->setAfterChange([this] { m_redactions->refresh(annotations(), m_image, m_imageSize); });
    const QString pixels = m_image.isNull()
                               ? QStringLiteral("?")
                               : QString::number(m_image.width()) + QChar(0x00D7) + QString::number(m_image.height());
    logg(LogArea::editor, "open editor \u2014 image " + logDescription(m_imageSize) + "pt / " + pixels + "px");

    if (edits && (!edits->annotations.isEmpty() || edits->cropRect)) restoreEdits(*edits);
    m_redactions->refresh(annotations(), m_image, m_imageSize);
}

EditorModel::~EditorModel() = default;

void EditorModel::restoreEdits(const EditorEdits &edits) {
    // Saved geometry is in image points and is not rescaled, so edits are taken whole or not at
    // all. For an image 800 points wide, a saved width of 800.4 fits and 800.5 does not.
    const bool fits = std::fabs(m_imageSize.width() - edits.imageSize.width()) < 0.5 &&
                      std::fabs(m_imageSize.height() - edits.imageSize.height()) < 0.5;
    if (!fits) {
        logg(LogArea::editor, "discarding edits authored at " + logDescription(edits.imageSize) +
                                  "pt \u2014 image is " + logDescription(m_imageSize) + "pt");
        return;
    }
    QList<Annotation> restored = edits.annotations;
    // Ids key the selection and the redaction patches; a repeated id would
    // leave one of two blurs without a patch.
    makeAnnotationIdsUnique(restored);
    for (Annotation &a : restored) {
        if (a.kind == AnnotationKind::text) TextBoxFitter::fitTextGeometry(a, m_imageSize.width());
    }
    // Ids and text boxes were corrected on the local copy, so the list takes them over in a single
    // replacement.
    m_list->replace(std::move(restored));
    m_crop->restoreSaved(edits.cropRect);
    const auto crop = m_crop->cropRect();
    logg(LogArea::editor, "restored " + QString::number(annotations().size()) + " annotations, crop " +
                              (crop ? logDescription(*crop) : QStringLiteral("none")));
}

QRectF EditorModel::visibleRect() const {
    if (m_tool == EditorTool::crop) return CropGeometry::bounds(m_imageSize);
    return m_crop->cropRect().value_or(imageRect());
}

EditorEdits EditorModel::edits() const {
    return EditorEdits{annotations(), m_crop->cropRect(), m_imageSize};
}

void EditorModel::setZoom(double zoom) {
    // The finite check has to be explicit: NaN would slip past both comparisons after it.
    if (!std::isfinite(zoom) || zoom <= 0 || zoom == m_zoom) return;
    m_zoom = zoom;
    Q_EMIT zoomChanged();
}

void EditorModel::setTool(EditorTool tool) {
    const EditorTool old = m_tool;
    if (tool == old) return;
    // The tool is stored before the parts are updated and toolChanged() comes last, so its slots
    // find style, selection and pending crop already matching the new tool.
    m_tool = tool;
    logg(LogArea::editor, "tool " + EditorTools::id(old) + " \u2192 " + EditorTools::id(tool));
    m_style->switchTool(tool);
    if (tool != EditorTool::select) m_list->setSelectedID(std::nullopt);
    if (tool == EditorTool::crop) {
        // Cropping starts from the applied crop, so an earlier one can be adjusted. Leaving for
        // any other tool drops the pending rectangle.
        m_crop->setPendingCrop(m_crop->cropRect().value_or(imageRect()));
    } else if (old == EditorTool::crop) {
        m_crop->setPendingCrop(std::nullopt);
    }
    Q_EMIT toolChanged();
}

void EditorModel::restore(const Snapshot &s) {
    m_list->replace(s.annotations);
    m_crop->setCropRect(s.cropRect);
    // The snapshot holds no selection, and the selected annotation may not exist in the restored
    // list.
    m_list->setSelectedID(std::nullopt);
    // With the crop tool active, the pending rectangle must follow the restored crop, or applying
    // it would bring back the crop just undone.
    if (m_tool == EditorTool::crop) m_crop->setPendingCrop(m_crop->cropRect().value_or(imageRect()));
}

void EditorModel::syncStyleFromSelection() {
    if (const auto sel = selected()) m_style->assign(sel->style);
}

void EditorModel::applyStyleToSelection() {
    m_list->applyStyleToSelected(m_style->current());
}

void EditorModel::leaveCropTool() {
    if (m_tool == EditorTool::crop) setTool(EditorTool::select);
}

// True means a crop is now applied; false covers both nothing pending and a selection of the whole
// image, which removes the crop.
bool EditorModel::applyCrop() {
    const auto pending = m_crop->pendingCrop();
    if (!pending) {
        logg(LogArea::crop, QStringLiteral("applyCrop: nothing pending"));
        leaveCropTool();
        return false;
    }
    const QRectF c = CropGeometry::appliedCrop(*pending, m_imageSize);
    const QRectF image = imageRect();
    // A whole-image selection is stored as no crop, so hasEdits() does not count it as an edit.
    if (ExactCompare::equal(c, image)) {
        logg(LogArea::crop, QStringLiteral("applyCrop: selection is the whole image, clearing crop"));
        m_history->beginChange();
        m_crop->setCropRect(std::nullopt);
        leaveCropTool();
        return false;
    }
    // The undo step must be opened while the old crop is still set, since the history records the
    // state it finds.
    m_history->beginChange();
    m_crop->setCropRect(c);
    const bool inside = c.left() >= 0 && c.top() >= 0 && c.right() <= image.right() && c.bottom() <= image.bottom();
    logg(LogArea::crop, "applyCrop: cropRect = " + logDescription(c) + " of image " + logDescription(m_imageSize) +
                            (inside ? QString() : QStringLiteral(" (extends past the image \u2014 padded)")));
    leaveCropTool();
    return true;
}

void EditorModel::cancelCrop() {
    const auto crop = m_crop->cropRect();
    logg(LogArea::crop, "cancelCrop: keeping " + (crop ? logDescription(*crop) : QStringLiteral("no crop")));
    // The applied crop stays untouched, so no undo step is needed; setTool() discards the pending
    // one.
    setTool(EditorTool::select);
}

void EditorModel::resetCrop() {
    const auto crop = m_crop->cropRect();
    logg(LogArea::crop, "resetCrop from " + (crop ? logDescription(*crop) : QStringLiteral("none")));
    // Only an applied crop is worth an undo step; otherwise just the pending rectangle changes.
    if (crop) m_history->beginChange();
    m_crop->setCropRect(std::nullopt);
    m_crop->setPendingCrop(imageRect());
}

void EditorModel::prepareRedactionsForExport() {
    m_redactions->prepareForExport(annotations(), m_image, m_imageSize);
}
