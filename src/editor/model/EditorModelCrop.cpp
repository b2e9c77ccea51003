// The crop operations of EditorModel.

#include "editor/model/EditorModel.h"

#include "support/AppLog.h"
#include "editor/model/CropGeometry.h"
#include "editor/model/ExactCompare.h"

// Stores the value before emitting, so slots read the new crop, and stays silent when nothing
// changed. It opens no undo step; callers do that first.
void EditorModel::setCropRect(const std::optional<QRectF> &rect) {
    if (ExactCompare::equal(m_cropRect, rect)) return;
    m_cropRect = rect;
    Q_EMIT cropRectChanged();
}

// The pending crop is not restored from snapshots, so changing it needs no undo step.
void EditorModel::setPendingCrop(const std::optional<QRectF> &rect) {
    if (ExactCompare::equal(m_pendingCrop, rect)) return;
    m_pendingCrop = rect;
    Q_EMIT pendingCropChanged();
}

QRectF EditorModel::normalizedCrop(const QRectF &rect) const {
    return CropGeometry::normalizedCrop(rect, m_imageSize);
}

void EditorModel::leaveCropTool() {
    if (m_tool == EditorTool::crop) setTool(EditorTool::select);
}

bool EditorModel::applyCrop() {
    if (!m_pendingCrop) {
        logg(LogArea::crop, QStringLiteral("applyCrop: nothing pending"));
        leaveCropTool();
        return false;
    }
    const QRectF c = CropGeometry::appliedCrop(*m_pendingCrop, m_imageSize);
    const QRectF image = imageRect();
    if (ExactCompare::equal(c, image)) {
        logg(LogArea::crop, QStringLiteral("applyCrop: selection is the whole image, clearing crop"));
        // Clearing is undoable as well, so the step is opened here before the crop goes.
        beginChange();
        setCropRect(std::nullopt);
        leaveCropTool();
        return false;
    }
    beginChange();
    setCropRect(c);
    // Affects only the log text: a crop from x = -20 to 780 on an image 800 points wide is still
    // applied.
    const bool inside = c.left() >= 0 && c.top() >= 0 && c.right() <= image.right() && c.bottom() <= image.bottom();
    logg(LogArea::crop, "applyCrop: cropRect = " + logDescription(c) + " of image " + logDescription(m_imageSize) +
                            (inside ? QString() : QStringLiteral(" (extends past the image \u2014 padded)")));
    leaveCropTool();
    return true;
}

void EditorModel::cancelCrop() {
    logg(LogArea::crop,
         "cancelCrop: keeping " + (m_cropRect ? logDescription(*m_cropRect) : QStringLiteral("no crop")));
    setTool(EditorTool::select);
}

void EditorModel::resetCrop() {
    logg(LogArea::crop, "resetCrop from " + (m_cropRect ? logDescription(*m_cropRect) : QStringLiteral("none")));
    // Must run before the crop is cleared, so that undo can bring it back.
    if (m_cropRect) beginChange();
    setCropRect(std::nullopt);
    // Leaves the tool as it is, with the whole image selected for a fresh start.
    setPendingCrop(imageRect());
}
