/*
 * Draws list rows straight from the model's row data, with no widget per row. paint tells headers
 * from captures and hands each to its own routine; a capture row lays out its thumbnail from the
 * left and its upload mark from the right, and the texts get what remains between them. Finished
 * thumbnails are kept in a cache that the const paint path fills. Both callbacks are optional:
 * without them a row shows the kind symbol, and its mark depends on the record alone.
 */
#include "vault-window/RecordRowDelegate.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/VaultKindStyle.h"
#include "vault-window/VaultListModel.h"
#include "vault-window/VaultPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

// The order is the rule: the current upload state hides an earlier result. A record that already
// has a remote URL but is uploading again shows the uploading mark, and the uploaded one appears
// only when no status flag is set.
RecordRowDelegate::Mark RecordRowDelegate::markFor(const CaptureHistoryRecord &record, Status status) {
    if (status.isUploading) return Mark::uploading;
    if (status.uploadFailed) return Mark::failed;
    if (status.uploadPaused) return Mark::paused;
    if (record.remoteURL) return Mark::uploaded;
    return Mark::none;
}

QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    // Asked for every row at each layout: straight from the model's rows,
    // without a variant.
    const auto *model = qobject_cast<const VaultListModel *>(index.model());
    // An index from another model type, such as a proxy, still gets its height through the header
    // role, while paint draws nothing for it.
    const bool header = model ? model->row(index.row()).header : index.data(VaultListModel::IsHeaderRole).toBool();
    return {100, header ? kHeaderHeight : kRowHeight};
}

void RecordRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const VaultListModel *>(index.model());
    if (!model) return;
    // The view uses one painter for its rows, so the pens, fonts and hints set here must not leak
    // into the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (model->row(index.row()).header) {
        paintHeader(*painter, option.rect, index, option.palette);
    } else if (const CaptureHistoryRecord *record = model->recordAt(index.row())) {
        paintRow(*painter, option, *record);
    }
    painter->restore();
}

void RecordRowDelegate::paintHeader(QPainter &painter, const QRectF &rect, const QModelIndex &index,
                                    const QPalette &palette) const {
    // The unchecked cast relies on paint, which has already verified the model's type before
    // calling this.
    const auto *model = static_cast<const VaultListModel *>(index.model());
    const int section = model->row(index.row()).section;
    // More inset above than below moves the title towards the rows it heads: a header 30 high
    // leaves 20 for the text, starting 8 down.
    const QRectF inner = rect.adjusted(8, 8, -8, -2);
    painter.setFont(PaintKit::pixelFont(10.5, QFont::Bold));
    painter.setPen(VaultPaint::secondary(palette));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, model->sectionTitle(section).toUpper());
    const VaultBadge::Content badge = VaultBadge::countBadge(model->sectionCount(section));
    const QSizeF size = VaultBadge::size(badge);
    VaultBadge::paint(painter, QPointF(inner.right() - size.width(), inner.center().y() - size.height() / 2), badge,
                      palette);
}

void RecordRowDelegate::paintThumbnail(QPainter &painter, const QRectF &rect, qreal radius,
                                       const CaptureHistoryRecord &record, const QPalette &palette) const {
    const qreal dpr = painter.device()->devicePixelRatioF();
    // Whole pixels, so the picture lands on the pixel grid.
    const QPointF origin(std::round(rect.left()), std::round(rect.top()));
    painter.drawPixmap(origin, thumbnailPicture(rect, radius, record, palette, dpr));
}

QPixmap RecordRowDelegate::thumbnailPicture(const QRectF &rect, qreal radius, const CaptureHistoryRecord &record,
                                            const QPalette &palette, qreal dpr) const {
    // An unset callback, an empty result and a null image all end the same way, with only the kind
    // symbol in the frame.
    const std::optional<QImage> image = thumbnail ? thumbnail(record) : std::nullopt;
    const bool hasImage = image && !image->isNull();
    // When a thumbnail arrives, the image key changes from 0 and a new picture is drawn. The pixel
    // ratio is stored in hundredths, so 1.25 becomes 125 and compares exactly. Size and radius are
    // not part of the key: paintRow passes the same ones for every row, and a second size or
    // radius would need to be added here.
    const PictureKey key{record.id, hasImage ? image->cacheKey() : 0, int(record.kind), int(std::lround(dpr * 100)),
                         palette.cacheKey()};
    // Copied out at once, because a later insert may evict the cached object and delete it.
    if (const QPixmap *cached = m_pictures.object(key)) return *cached;

    const QRectF frame(QPointF(0, 0), rect.size());
    // The pixmap is allocated in device pixels but drawn in logical ones: 84 by 38 at a ratio of 2
    // gives 168 by 76 pixels.
    QPixmap picture((rect.size() * dpr).toSize());
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    VaultPaint::roundedRect(painter, frame, radius, Brand::Surface::raised(palette));
    // Drawn even when an image follows, so it shows through wherever that image is transparent.
    VaultPaint::symbol(painter, frame, VaultKindStyle::symbol(record.kind), 14,
                       PaintKit::faded(VaultKindStyle::accent(record.kind), 0.9));
    if (hasImage) {
        // Fill the frame, centred, clipped to the rounded corners.
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(frame, radius, radius);
        painter.setClipPath(clip);
        const QSizeF source = image->size();
        // The larger ratio wins, so the frame is covered without gaps. A 160 by 90 image in 84 by
        // 38 compares 0.525 with 0.422 and is drawn 84 by 47.25; the clip removes 4.625 at the top
        // and at the bottom.
        const qreal scale = std::max(frame.width() / source.width(), frame.height() / source.height());
        const QSizeF drawn = source * scale;
        const QRectF target(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image);
        painter.restore();
    }
    // Comes after the restore, so the rounded clip does not thin the outline.
    VaultPaint::roundedRect(painter, frame, radius, Qt::transparent, Brand::Surface::hairline(palette), 0.6);
    // Painting has to end before the pixmap is copied into the cache and returned.
    painter.end();
    // Four bytes a pixel, counted in 64 bits until divided. 168 by 76 is 51072 bytes, a cost of
    // 49; the minimum of 1 keeps tiny pictures from being free.
    const int kib = std::max(1, int(qint64(picture.width()) * picture.height() * 4 / 1024));
    // The cache owns this copy and may delete it immediately if it does not fit, which is why the
    // local picture is returned.
    m_pictures.insert(key, new QPixmap(picture), kib);
    return picture;
}

void RecordRowDelegate::paintRow(QPainter &painter, const QStyleOptionViewItem &option,
                                 const CaptureHistoryRecord &record) const {
    const QPalette &palette = option.palette;
    // A row of 50 leaves a 48 high background and, after the next inset, 40 for the content, just
    // enough for the 38 high thumbnail.
    const QRectF rowRect = QRectF(option.rect).adjusted(4, 1, -4, -1);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Selection wins over hover, so a selected row does not change under the pointer.
    if (selected) {
        VaultPaint::roundedRect(painter, rowRect, 6, PaintKit::faded(Brand::accent(), 0.18));
    } else if (hovered) {
        VaultPaint::roundedRect(painter, rowRect, 6, Brand::Surface::hover(palette));
    }
    const QRectF content = rowRect.adjusted(6, 4, -6, -4);
    const QRectF thumb(content.left(), content.center().y() - kThumbnailHeight / 2.0, kThumbnailWidth,
                       kThumbnailHeight);
    paintThumbnail(painter, thumb, 7, record, palette);

    // The upload mark, right-aligned.
    qreal right = content.right();
    const Mark mark = markFor(record, status ? status(record) : Status{});
    const QRectF markRect(right - 14, content.center().y() - 7, 14, 14);
    switch (mark) {
        case Mark::uploading:
            painter.setPen(QPen(Brand::accent(), 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
            // starts at the top and runs clockwise for 270 degrees, ending at nine o'clock.
            painter.drawArc(markRect.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
            break;
        case Mark::failed:
            VaultPaint::symbol(painter, markRect, QStringLiteral("exclamationmark.icloud.fill"), 11,
                               VaultPaint::red(0.9));
            break;
        case Mark::paused:
            VaultPaint::symbol(painter, markRect, QStringLiteral("pause.circle.fill"), 11,
                               VaultPaint::secondary(palette, 0.85));
            break;
        case Mark::uploaded:
            VaultPaint::symbol(painter, markRect, QStringLiteral("checkmark.icloud.fill"), 11, VaultPaint::green(0.85));
            break;
        case Mark::none:
            break;
    }
    // Without a mark the texts may use the full width up to the content's edge.
    if (mark != Mark::none) right = markRect.left() - 4;

    const qreal textLeft = thumb.right() + 11;
    // Clamped because a narrow sidebar can push the right limit past the text's start.
    const qreal textWidth = std::max<qreal>(0, right - textLeft);
    const QFont titleFont = PaintKit::pixelFont(13, QFont::DemiBold);
    const QFont detailFont = PaintKit::pixelFont(10.5);
    const QFontMetricsF titleMetrics(titleFont), detailMetrics(detailFont);
    const qreal blockHeight = titleMetrics.height() + 3 + detailMetrics.height();
    // Title, gap and detail line are centred as one block, so the pair stays in the middle
    // whatever heights the fonts report.
    const qreal top = content.center().y() - blockHeight / 2;
    painter.setFont(titleFont);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(record.title, Qt::ElideMiddle, textWidth));
    const qreal detailTop = top + titleMetrics.height() + 3;
    // Centred on the detail line by its font height: 4.5 is half of the icon's side of 9.
    const QRectF kindIcon(textLeft, detailTop + detailMetrics.height() / 2 - 4.5, 9, 9);
    VaultPaint::symbol(painter, kindIcon, VaultKindStyle::symbol(record.kind), 8.5,
                       VaultKindStyle::textTint(record.kind, Brand::appearanceOf(palette)));
    const qreal detailLeft = kindIcon.right() + 5;
    painter.setFont(detailFont);
    painter.setPen(VaultPaint::secondary(palette));
    const qreal detailWidth = std::max<qreal>(0, right - detailLeft);
    painter.drawText(QRectF(detailLeft, detailTop, detailWidth, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(record.detailText(), Qt::ElideRight, detailWidth));
}
