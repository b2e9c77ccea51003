#include "scroll/RegionOutlineWindow.h"

#include <QPainter>
#include <QRegion>

RegionOutlineWindow::RegionOutlineWindow(const QRect &area) : QWidget(nullptr), m_area(area) {
    // Not managed by the window manager: no frame, no focus, no place in the
    // task list; input passes through (an empty input shape on X11).
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint |
                   Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A window with an alpha channel: compositors that draw shadows around
    // opaque windows (mutter) leave such windows without one, which would
    // otherwise fall into the area inside the ring and onto its frames. The
    // ring itself is painted opaque.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Scroll Snip outline"));
    const QRect outer = ringRect(area);
    setGeometry(outer);
    // The window's shape is the ring alone: the area inside stays the
    // page's, with or without a compositor.
    const QRect local(QPoint(0, 0), outer.size());
    setMask(QRegion(local).subtracted(QRegion(local.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth))));
}

void RegionOutlineWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), strokeColor());
}
