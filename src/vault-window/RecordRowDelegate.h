#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QUuid>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// Paints the sidebar list's rows: date-section headers (title and count
// badge) and capture rows (thumbnail over the kind symbol, title, kind and
// detail line, upload mark). Thumbnails come only from what `thumbnail`
// finds cached; painting never decodes a file.
class RecordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Status {
        bool isUploading = false;
        bool uploadFailed = false;
        // Paused or interrupted: stopped, resumable, no fault.
        bool uploadPaused = false;
    };
    std::function<std::optional<QImage>(const CaptureHistoryRecord &)> thumbnail;
    std::function<Status(const CaptureHistoryRecord &)> status;

    static constexpr int kHeaderHeight = 30;
    static constexpr int kRowHeight = 50;
    static constexpr int kThumbnailWidth = 84;
    static constexpr int kThumbnailHeight = 38;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Which mark a row shows: spinner, failure, uploaded, or none, first
    // rule that applies.
    enum class Mark { none, uploading, failed, paused, uploaded };
    static Mark markFor(const CaptureHistoryRecord &record, Status status);

private:
    void paintHeader(QPainter &painter, const QRectF &rect, const QModelIndex &index, const QPalette &palette) const;
    void paintRow(QPainter &painter, const QStyleOptionViewItem &option, const CaptureHistoryRecord &record) const;
    void paintThumbnail(QPainter &painter, const QRectF &rect, qreal radius, const CaptureHistoryRecord &record,
                        const QPalette &palette) const;
    // The framed thumbnail (or kind symbol) of a row as a picture, kept
    // while the picture and the palette stay the same: rows repaint at
    // every keystroke, and rounded clips and outlines are slow to draw.
    QPixmap thumbnailPicture(const QRectF &rect, qreal radius, const CaptureHistoryRecord &record,
                             const QPalette &palette, qreal dpr) const;

    struct PictureKey {
        QUuid id;
        qint64 image = 0;
        int kind = 0;
        int dpr = 0;
        qint64 palette = 0;
        bool operator==(const PictureKey &) const = default;
        friend size_t qHash(const PictureKey &key, size_t seed = 0) {
            return qHashMulti(seed, key.id, key.image, key.dpr, key.palette);
        }
    };
    mutable QCache<PictureKey, QPixmap> m_pictures{8 * 1024};  // cost in KiB
};
