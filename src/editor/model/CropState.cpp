/*
 * Holds the applied and the pending crop separately and signals a change of either one. Neither
 * setter normalises its rectangle, so callers do that first, except that restoreSaved() checks
 * what it is given.
 */
#include "editor/model/CropState.h"

#include "editor/model/CropGeometry.h"
#include "editor/model/ExactCompare.h"

CropState::CropState(QSizeF imageSize, QObject *parent) : QObject(parent), m_imageSize(imageSize) {}

void CropState::setCropRect(const std::optional<QRectF> &rect) {
    if (ExactCompare::equal(m_cropRect, rect)) return;
    m_cropRect = rect;
    Q_EMIT cropRectChanged();
}

void CropState::setPendingCrop(const std::optional<QRectF> &rect) {
    if (ExactCompare::equal(m_pendingCrop, rect)) return;
    m_pendingCrop = rect;
    Q_EMIT pendingCropChanged();
}

QRectF CropState::normalizedCrop(const QRectF &rect) const {
    return CropGeometry::normalizedCrop(rect, m_imageSize);
}

void CropState::restoreSaved(const std::optional<QRectF> &crop) {
    if (!crop) {
        setCropRect(std::nullopt);
        return;
    }
    // Anything else than a real rectangle inside the bounds (negative or tiny
    // extent, far outside the image) is normalised.
    const QRectF b = CropGeometry::bounds(m_imageSize);
    const QRectF c = *crop;
    // The minimum here is one point, not kMinCropSize, so a stored 5 × 5 crop is kept while one
    // 0.5 wide is rebuilt at 16. NaN fails these comparisons and ends up as the whole image.
    const bool sane = c.width() >= 1 && c.height() >= 1 && c.left() >= b.left() && c.top() >= b.top() &&
                      c.right() <= b.right() && c.bottom() <= b.bottom();
    setCropRect(sane ? c : CropGeometry::appliedCrop(c, m_imageSize));
}
