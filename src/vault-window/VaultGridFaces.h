#pragma once

#include <QCache>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QUuid>

#include <optional>

struct VaultGridCard;

// Pictures of the grid's card faces (all but the state's background and the
// spinner), made once and kept while their content stays the same: a repaint
// of the grid then blits pictures instead of drawing paths. Holds a few
// screens of cards. Main thread only.
class VaultGridFaces {
public:
    VaultGridFaces();

    QPixmap face(const VaultGridCard &card, QSize size, qreal devicePixelRatio, const QPalette &palette,
                 const std::optional<QImage> &thumbnail);

private:
    struct Key {
        QUuid id;
        qint64 image = 0;  // the thumbnail's cache key, 0 without one
        int mark = 0;
        QSize size;
        int dpr = 0;  // pixel ratio x 100
        qint64 palette = 0;
        QString title;
        QString detail;
        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &key, size_t seed = 0) {
            return qHashMulti(seed, key.id, key.image, key.mark, key.size.width(), key.dpr, key.title);
        }
    };
    QCache<Key, QPixmap> m_cache;  // cost in KiB
};
