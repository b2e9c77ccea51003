/*
 * Looks up a card's face under a key of its id, texts, mark, size, pixel ratio, palette and
 * thumbnail, and paints and stores it on a miss. Changed content makes a new key, so no entry is
 * invalidated by hand; stale ones leave as the cache fills.
 */
#include "vault-window/VaultGridFaces.h"

#include "vault-window/VaultGridCard.h"

#include <QPainter>

#include <cmath>

namespace {

// Faces of a few screens of cards: ~80 KiB each at a pixel ratio of 1.
constexpr int kFaceCacheKiB = 24 * 1024;

}  // namespace

VaultGridFaces::VaultGridFaces() : m_cache(kFaceCacheKiB) {}

QPixmap VaultGridFaces::face(const VaultGridCard &card, QSize size, qreal dpr, const QPalette &palette,
                             const std::optional<QImage> &thumbnail) {
    Key key{card.record.id,
            thumbnail ? thumbnail->cacheKey() : 0,
            int(card.mark()),
            size,
            int(std::lround(dpr * 100)),
            palette.cacheKey(),
            card.record.title,
            card.record.detailText()};
    if (const QPixmap *cached = m_cache.object(key)) return *cached;
    QPixmap picture(size * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        card.paintFace(painter, QRectF(QPointF(0, 0), QSizeF(size)), thumbnail ? &*thumbnail : nullptr, palette);
    }
    // Four bytes a pixel: 150 x 143 at ratio 1 costs 83 KiB. The 64-bit product cannot overflow
    // before the division.
    const int kib = std::max(1, int(qint64(picture.width()) * picture.height() * 4 / 1024));
    // The cache owns this copy and may delete it, even during the insert, so the local picture is
    // returned.
    m_cache.insert(key, new QPixmap(picture), kib);
    return picture;
}
