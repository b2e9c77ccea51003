#include "ui/AppIconImages.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace AppIconImages {

QList<QImage> render(const QString &svgPath) {
    QSvgRenderer svg(svgPath);
    if (!svg.isValid()) return {};
    QList<QImage> images;
    for (const int size : sizes()) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        images.append(image);
    }
    return images;
}

QIcon icon(const QList<QImage> &images) {
    QIcon out;
    for (const QImage &image : images) out.addPixmap(QPixmap::fromImage(image));
    return out;
}

}  // namespace AppIconImages
