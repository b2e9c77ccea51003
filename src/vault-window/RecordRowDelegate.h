#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QImage>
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
    enum class Mark { none, uploading, failed, uploaded };
    static Mark markFor(const CaptureHistoryRecord &record, Status status);

private:
    void paintHeader(QPainter &painter, const QRectF &rect, const QModelIndex &index, const QPalette &palette) const;
    void paintRow(QPainter &painter, const QStyleOptionViewItem &option, const CaptureHistoryRecord &record) const;
    void paintThumbnail(QPainter &painter, const QRectF &rect, qreal radius, const CaptureHistoryRecord &record,
                        const QPalette &palette) const;
};
