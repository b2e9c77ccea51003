#pragma once

#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The crop of one image, in image points: the applied crop the export and the
// canvas use, and the pending one the crop tool moves until it is applied.
class CropState : public QObject {
    Q_OBJECT

public:
    explicit CropState(QSizeF imageSize, QObject *parent = nullptr);

    std::optional<QRectF> cropRect() const { return m_cropRect; }
    std::optional<QRectF> pendingCrop() const { return m_pendingCrop; }
    void setCropRect(const std::optional<QRectF> &rect);
    void setPendingCrop(const std::optional<QRectF> &rect);
    // `rect` made a usable crop of this image (see CropGeometry).
    QRectF normalizedCrop(const QRectF &rect) const;
    // Sets the applied crop from saved edits: kept as stored when it is a
    // real rectangle inside the crop bounds, else normalised, so the export
    // never pads without bound.
    void restoreSaved(const std::optional<QRectF> &crop);

Q_SIGNALS:
    void cropRectChanged();
    void pendingCropChanged();

private:
    QSizeF m_imageSize;
    std::optional<QRectF> m_cropRect;
    std::optional<QRectF> m_pendingCrop;
};
