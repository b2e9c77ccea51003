/*
 * Lists the frames of the application's visible windows and, as a separate step without shared
 * state, turns such frames into pixel rectangles of a picture.
 */
#include "app/OwnWindowRegions.h"

#include <QGuiApplication>
#include <QRectF>
#include <QWindow>

namespace OwnWindowRegions {

QList<QRect> onScreen(const WindowStepAside::Lease &aside) {
    QList<QRect> frames;
    for (const QWindow *window : QGuiApplication::topLevelWindows()) {
        const QWindow::Visibility visibility = window->visibility();
        if (!window->isVisible() || visibility == QWindow::Hidden || visibility == QWindow::Minimized ||
            aside.keepsAway(window))
            continue;
        frames.append(window->frameGeometry());
    }
    return frames;
}

QList<QRect> inPicture(const QList<QRect> &frames, const QRect &area, qreal ratio) {
    QList<QRect> pixels;
    for (const QRect &frame : frames) {
        const QRect inside = frame.intersected(area);
        if (inside.isEmpty()) continue;
        // Made floating point before scaling, so only toAlignedRect() rounds. An offset of 11 and
        // a width of 11 at ratio 1.5 span 16.5 to 33, which becomes 16 to 33.
        const QRectF scaled(QPointF(inside.topLeft() - area.topLeft()) * ratio, QSizeF(inside.size()) * ratio);
        pixels.append(scaled.toAlignedRect());
    }
    return pixels;
}

}  // namespace OwnWindowRegions
