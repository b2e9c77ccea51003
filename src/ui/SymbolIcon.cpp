/*
 * Looks an icon up in a static cache keyed by symbol, side, colour with alpha and pixel ratio; on
 * a miss it renders the SVG, tints it and stores the result. Nothing removes entries, so each new
 * combination adds a pixmap for good.
 */
#include "ui/SymbolIcon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace SymbolIcon {

QString resourcePath(const QString &symbol) {
    return QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg");
}

bool exists(const QString &symbol) {
    return QFile::exists(resourcePath(symbol));
}

QPixmap pixmap(const QString &symbol, int side, const QColor &color, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(symbol).arg(side).arg(color.rgba(), 8, 16).arg(devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    QSvgRenderer renderer(resourcePath(symbol));
    // A failed load is not cached, so the next call tries the file again.
    if (!renderer.isValid()) return {};
    // Rounded up to whole pixels: side 15 at ratio 1.25 is 18.75, so 19.
    const int pixels = int(std::ceil(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // Keep the shape, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    // Set only after painting: earlier, the painter would scale its coordinates by the ratio and
    // draw past the image.
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmap out = QPixmap::fromImage(image);
    cache.insert(key, out);
    return out;
}

}  // namespace SymbolIcon
