/*
 * Repaints on each frameChanged from the model and reads the current frame while painting, so it
 * holds no image itself.
 */
#include "recording/trim/TrimPlayerSurface.h"

#include "recording/trim/TrimController.h"

#include <QPainter>
#include <QPainterPath>

TrimPlayerSurface::TrimPlayerSurface(TrimController &controller, QWidget *parent) : QWidget(parent), m_c(controller) {
    setMinimumHeight(220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&m_c, &TrimController::frameChanged, this, [this] { update(); });
}

void TrimPlayerSurface::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The outline's pen is 0.5 wide and centred on the path; this inset keeps its outer half
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    p.fillPath(shape, Qt::black);
    const QImage &frame = m_c.currentFrame();
    if (!frame.isNull()) {
        p.save();
        p.setClipPath(shape);
        // A 1920 x 1080 frame in a 400 x 300 box becomes 400 x 225, leaving 37.5 of black above
        // and below.
        const QSizeF fitted = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        p.drawImage(target, frame);
        p.restore();
    }
    // Drawn after restore(), as the clip would cut off the outline's outer half.
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}
