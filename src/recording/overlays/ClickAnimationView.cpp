/*
 * Paints one click animation, working out every frame afresh from the elapsed time, so a late tick
 * skips ahead instead of slowing the motion. Showing the view restarts the clock and the frame
 * timer; a tick leads through advance to a repaint. Without a compositor the painted outlines also
 * form the window mask, which advance renews before asking for the repaint. The view does not
 * close itself when the animation is over: that is left to its owner.
 */
#include "recording/overlays/ClickAnimationView.h"

#include "recording/overlays/ClickAnimation.h"
#include "recording/overlays/OverlayGeometry.h"
#include "recording/overlays/OverlayWindow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSide = OverlayGeometry::kClickWindowSide;

QPainterPath outline(const ClickAnimation::Shape &shape) {
    QPainterPath path;
    const QRectF bounds = shape.bounds(kSide);
    if (shape.filled) {
        path.addEllipse(bounds);
        return path;
    }
    // A ring: the stroke straddles the circle and scales with it.
    const double half = shape.strokeWidth * shape.scale / 2;
    // A stroke of 3 at scale 1 gives half = 1.5: around bounds of 34 to 154 the outer circle spans
    // 32.5 to 155.5 and the inner one 35.5 to 152.5. The odd-even rule fills just the band between
    // them.
    path.addEllipse(bounds.adjusted(-half, -half, half, half));
    path.addEllipse(bounds.adjusted(half, half, -half, -half));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

}  // namespace

ClickAnimationView::ClickAnimationView(ClickAnimationType type, bool compositing, QWidget *parent)
    : QWidget(parent), m_type(type), m_compositing(compositing) {
    setWindowTitle(kWindowTitle);
    OverlayWindow::prepare(this, OverlayWindow::Kind::clickThrough, compositing);
    setFixedSize(int(kSide), int(kSide));
    m_frames.setInterval(16);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &ClickAnimationView::advance);
    m_clock.start();
    // Shapes the window before it is first shown, since the first tick comes only after that.
    if (!m_compositing) setMask(shapeAt(0));
}

void ClickAnimationView::freezeAt(double seconds) {
    m_frozen = seconds;
    m_frames.stop();
    if (!m_compositing) setMask(shapeAt(seconds));
    update();
}

double ClickAnimationView::elapsedSeconds() const {
    return m_frozen ? *m_frozen : m_clock.nsecsElapsed() / 1e9;
}

QRegion ClickAnimationView::shapeAt(double seconds) const {
    QRegion region;
    for (const ClickAnimation::Shape &shape : ClickAnimation::shapesAt(m_type, seconds)) {
        // Shapes are painted solid without a compositor, so fading cannot show there; leaving a
        // nearly faded shape out of the mask is what makes it disappear.
        if (shape.opacity <= 0.02) continue;
        region += QRegion(outline(shape).toFillPolygon().toPolygon(), Qt::OddEvenFill);
    }
    // An empty mask would show the whole window: keep one pixel hidden away.
    if (region.isEmpty()) region = QRegion(0, 0, 1, 1);
    return region;
}

void ClickAnimationView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_frozen) {
        // Time between construction and showing is not counted. A frozen view starts no timer.
        m_clock.restart();
        m_frames.start();
    }
}

void ClickAnimationView::advance() {
    if (!m_compositing) setMask(shapeAt(elapsedSeconds()));
    update();
}

void ClickAnimationView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_compositing) {
        // Source mode replaces the pixels, so the transparent fill really clears them; blended
        // over, it would change nothing. The shapes then need SourceOver again to blend with one
        // another.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    for (const ClickAnimation::Shape &shape : ClickAnimation::shapesAt(m_type, elapsedSeconds())) {
        QColor colour = shape.colour;
        if (m_compositing) {
            // The colour's own alpha and the fade multiply: alpha 0.5 at opacity 0.4 paints at
            // 0.2.
            colour.setAlphaF(float(colour.alphaF() * std::clamp(shape.opacity, 0.0, 1.0)));
        } else {
            // Without a compositor the shape window shows only the shape:
            // draw it solid, since nothing below can show through.
            colour.setAlphaF(1.0f);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(outline(shape));
    }
    // Sent once per view, from inside the paint event with the painter still open, so a directly
    // connected slot runs before painting has ended.
    if (!m_painted) {
        m_painted = true;
        Q_EMIT firstFramePainted();
    }
}
