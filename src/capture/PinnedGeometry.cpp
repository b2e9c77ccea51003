/*
 * Works out the frames of a pinned image: where it opens, which edges a point grips, how a drag
 * changes the frame and where the picture lies inside it. During a drag, resized() is given the
 * frame and edges found at the press and the whole movement since then, so rounding to whole
 * pixels does not add up from move to move.
 */
#include "capture/PinnedGeometry.h"

#include <algorithm>

namespace PinnedGeometry {

QRectF initialFrame(const QRectF &area, const QSizeF &image) {
    const qreal maxWidth = std::min(0.55 * area.width(), kMaxSide);
    const qreal maxHeight = std::min(0.65 * area.height(), kMaxSide);
    const qreal imageWidth = std::max<qreal>(image.width(), 1);
    const qreal imageHeight = std::max<qreal>(image.height(), 1);
    // A 1600 x 900 image on a 1920 x 1080 area: both limits are 620, the width's 0.3875 is the
    // smallest factor, and the frame becomes 620 x 348.75.
    const qreal scale = std::min({maxHeight / imageHeight, maxWidth / imageWidth, qreal(1)});
    // Each side is raised on its own, so a flat image gets a frame of other proportions: 1000 x 50
    // opens there as 620 x 120.
    const qreal width = std::max(image.width() * scale, kInitialMinimum.width());
    const qreal height = std::max(image.height() * scale, kInitialMinimum.height());
    return QRectF(area.x() + area.width() - width - kMargin, area.y() + kMargin, width, height);
}

qreal aspect(const QSizeF &image) {
    return std::max<qreal>(image.width(), 1) / std::max<qreal>(image.height(), 1);
}

QRectF resized(const QRectF &start, Qt::Edges edges, const QPointF &delta, qreal ratio) {
    if (ratio <= 0) ratio = 1;
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (!horizontal && !vertical) return start;
    // Signs are turned so that a positive value means growth, whichever edge is dragged.
    const qreal dx = (edges & Qt::LeftEdge) ? -delta.x() : delta.x();
    const qreal dy = (edges & Qt::TopEdge) ? -delta.y() : delta.y();

    qreal width = start.width();
    qreal height = start.height();
    // A corner follows whichever side the pointer moved further in
    // proportion; the other side follows the image's proportions.
    const bool byWidth = horizontal && (!vertical || std::abs(dx) / start.width() >= std::abs(dy) / start.height());
    // From 400 x 200 at ratio 2, a bottom-right corner moved by (40, 30) compares 0.1 with 0.15:
    // the height leads, giving 460 x 230.
    if (byWidth) {
        width = start.width() + dx;
        height = width / ratio;
    } else {
        height = start.height() + dy;
        width = height * ratio;
    }
    // Never below the minimum, still in proportion.
    const qreal grow = std::max(
        {qreal(1), kMinimum.width() / std::max(width, qreal(1e-6)), kMinimum.height() / std::max(height, qreal(1e-6))});
    // One factor for both sides keeps the ratio: 100 x 50 needs 1.6 and 2, so it becomes 200 x
    // 100.
    width *= grow;
    height *= grow;

    QRectF out(start.topLeft(), QSizeF(width, height));
    // The frame was built from the top-left corner; dragging the left or top edge shifts it back
    // so the opposite edge stays put.
    if (edges & Qt::LeftEdge) out.moveRight(start.right());
    if (edges & Qt::TopEdge) out.moveBottom(start.bottom());
    return out;
}

Qt::Edges edgesAt(const QSizeF &size, const QPointF &pos, qreal grip) {
    Qt::Edges edges;
    if (pos.x() < grip) edges |= Qt::LeftEdge;
    if (pos.x() > size.width() - grip) edges |= Qt::RightEdge;
    if (pos.y() < grip) edges |= Qt::TopEdge;
    if (pos.y() > size.height() - grip) edges |= Qt::BottomEdge;
    return edges;
}

QRectF fitted(const QSizeF &image, const QRectF &bounds) {
    const qreal ratio = aspect(image);
    // Full width first, full height if that is too tall: 200 x 100 in 300 x 100 would be 150 high,
    // so it stays 200 x 100, 50 in from the left.
    QSizeF size(bounds.width(), bounds.width() / ratio);
    if (size.height() > bounds.height()) size = QSizeF(bounds.height() * ratio, bounds.height());
    return QRectF(bounds.x() + (bounds.width() - size.width()) / 2, bounds.y() + (bounds.height() - size.height()) / 2,
                  size.width(), size.height());
}

}  // namespace PinnedGeometry
