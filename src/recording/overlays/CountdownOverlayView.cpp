/*
 * Paints the countdown overlay: a dial with the current number and two lines of text below it,
 * over a dimmed background. The count is driven from outside through setValue, which keeps the old
 * number in m_previous and restarts the transition clock. While m_previous is set, painting blends
 * both numbers along a spring, and the frame timer repaints the dial until the spring settles.
 * layout() supplies the positions for painting, partial updates and the window mask alike, so
 * these stay in step. Without a compositor the window is cut down to the dial and the text block
 * and painted opaque.
 */
#include "recording/overlays/CountdownOverlayView.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "recording/overlays/OverlayWindow.h"
#include "ui/SpringCurve.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace {

// Both the settle test of the frame timer and the painting use this pair; with differing values
// the old number could be dropped in mid-movement.
constexpr double kSpringResponse = 0.35;
constexpr double kSpringDamping = 0.7;
// Room for the text block's backing where no compositor runs.
constexpr int kTextPad = 12;

QFont numberFont() {
    return PaintKit::pixelFont(96, QFont::Black);
}
// layout() measures with the same fonts that paintEvent draws with, so the text rectangles fit.
QFont titleFont() {
    return PaintKit::pixelFont(15, QFont::DemiBold);
}
QFont hintFont() {
    return PaintKit::pixelFont(12, QFont::Medium);
}

QColor white(double alpha) {
    QColor colour(Qt::white);
    colour.setAlphaF(float(alpha));
    return colour;
}

}  // namespace

CountdownOverlayView::CountdownOverlayView(bool compositing, QWidget *parent)
    : QWidget(parent), m_compositing(compositing) {
    setWindowTitle(QStringLiteral("QuibraCountdown"));
    OverlayWindow::prepare(this, OverlayWindow::Kind::clickThrough, compositing);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        // The last tick drops the old number first and still repaints, so the final frame has the
        // new number at exactly full size and not wherever the spring stood.
        if (transitionSeconds() > SpringCurve::settleTime(kSpringResponse, kSpringDamping, 0.005)) {
            m_frames.stop();
            m_previous.reset();
        }
        // Only the dial and a margin of 40 around it change during a transition; the rest of the
        // full-screen window is left alone.
        update(layout().dial.adjusted(-40, -40, 40, 40));
    });
    m_change.start();
}

void CountdownOverlayView::setValue(int value, bool animated) {
    // Setting the same number again returns here and leaves a running transition undisturbed.
    if (value == m_value) return;
    // Without animation there is no old number, and paintEvent then draws the new one at full
    // size. A change in mid-transition replaces the number that was still leaving.
    m_previous = animated ? std::optional(m_value) : std::nullopt;
    m_value = value;
    m_change.restart();
    // When frozen, the timer stays off, so m_previous is kept and the chosen moment of the
    // transition can be painted.
    if (animated && !m_frozen) m_frames.start();
    update();
}

void CountdownOverlayView::freezeTransitionAt(double seconds) {
    m_frozen = seconds;
    m_frames.stop();
    update();
}

double CountdownOverlayView::transitionSeconds() const {
    return m_frozen ? *m_frozen : m_change.nsecsElapsed() / 1e9;
}

CountdownOverlayView::Layout CountdownOverlayView::layout() const {
    const int titleHeight = QFontMetrics(titleFont()).height();
    const int hintHeight = QFontMetrics(hintFont()).height();
    const int total = kDial + kSpacing + titleHeight + kSpacing + hintHeight;
    const int top = (height() - total) / 2;
    const int centre = width() / 2;
    Layout l;
    l.dial = QRect(centre - kDial / 2, top, kDial, kDial);
    // Both lines get the width of the wider one plus 2 spare pixels, so they share one centre.
    const int textWidth = std::max(QFontMetrics(titleFont()).horizontalAdvance(kTitle),
                                   QFontMetrics(hintFont()).horizontalAdvance(kHint)) +
                          2;
    // QRect::bottom() is the last row inside the rectangle: top 100 and height 20 give 119. The
    // added 1 makes the spacing count from the first row below.
    l.title = QRect(centre - textWidth / 2, l.dial.bottom() + 1 + kSpacing, textWidth, titleHeight);
    l.hint = QRect(centre - textWidth / 2, l.title.bottom() + 1 + kSpacing, textWidth, hintHeight);
    return l;
}

QRect CountdownOverlayView::dialRect() const {
    return layout().dial;
}

QRegion CountdownOverlayView::shape() const {
    const Layout l = layout();
    // One extra pixel around the dial keeps the mask from cutting into its edge.
    QRegion region(l.dial.adjusted(-1, -1, 1, 1), QRegion::Ellipse);
    const QRect text = l.title.united(l.hint).adjusted(-kTextPad, -kTextPad / 2, kTextPad, kTextPad / 2);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(text), 10, 10);
    region += QRegion(pill.toFillPolygon().toPolygon());
    return region;
}

void CountdownOverlayView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The mask follows from layout(), which depends on the window's size, so it is rebuilt with
    // every resize.
    if (!m_compositing) setMask(shape());
}

void CountdownOverlayView::paintNumber(QPainter &painter, const QRect &dial, int number, double scale, double opacity) {
    if (opacity <= 0) return;
    painter.save();
    // Moving the centre to the origin and back makes the number scale about the dial's centre.
    // With the centre at (500, 300) and scale 0.6 it stays there; scaling alone would move it to
    // (300, 180).
    painter.translate(QRectF(dial).center());
    painter.scale(scale, scale);
    painter.translate(-QRectF(dial).center());
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    painter.setFont(numberFont());
    const QString text = QString::number(number);
    // The shadow: black at 40 %, dropped 3, softened by a few offsets.
    painter.setPen(QColor(0, 0, 0, 40));
    // Drawn before the white number so that the copies lie under it. The offsets pass through the
    // painter's scale too: at 0.6 a drop of 3 becomes 1.8.
    for (const QPoint offset : {QPoint(-1, 3), QPoint(1, 3), QPoint(0, 2), QPoint(0, 4)})
        painter.drawText(dial.translated(offset), Qt::AlignCenter, text);
    painter.setPen(Qt::white);
    painter.drawText(dial, Qt::AlignCenter, text);
    painter.restore();
}

void CountdownOverlayView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Layout l = layout();
    if (m_compositing) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The alpha comes to 71. Source mode sets it outright, so repeated repaints cannot add up
        // to a darker screen.
        painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.28)));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The dial's shadow: black at 35 %, blurred 30, dropped 12.
        const QPointF centre = QRectF(l.dial).center() + QPointF(0, 12);
        QRadialGradient shadow(centre, kDial / 2.0 + 30);
        // The shadow keeps full strength to 10 inside the dial's radius and fades to nothing 30
        // beyond it. A dial of 200 would give 90 / 130, about 0.69.
        const double edge = (kDial / 2.0 - 10) / (kDial / 2.0 + 30);
        shadow.setColorAt(0, QColor(0, 0, 0, 89));
        shadow.setColorAt(edge, QColor(0, 0, 0, 89));
        shadow.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawEllipse(centre, kDial / 2.0 + 30, kDial / 2.0 + 30);
    } else {
        // Only the dial and the text block are on screen: back the texts.
        painter.fillRect(rect(), QColor(28, 28, 30));
    }

    // The dial: a thin material, a hairline, and the accent ring.
    const QRectF dial = QRectF(l.dial);
    painter.setPen(QPen(white(0.18), 1));
    painter.setBrush(m_compositing ? QColor(255, 255, 255, 38) : QColor(58, 58, 62));
    // Insetting by half the pen's width keeps the whole line inside the dial's rectangle; the ring
    // below does the same with 2.5 for its pen of 5.
    painter.drawEllipse(dial.adjusted(0.5, 0.5, -0.5, -0.5));
    QLinearGradient ring(dial.topLeft(), dial.bottomLeft());
    QColor top = Brand::accent();
    QColor bottom = Brand::accentSoft();
    top.setAlphaF(0.9f);
    bottom.setAlphaF(0.9f);
    ring.setColorAt(0, top);
    ring.setColorAt(1, bottom);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(ring), 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(dial.adjusted(2.5, 2.5, -2.5, -2.5));

    // The number; a new one springs in from 0.6 while the old one leaves.
    const double t = transitionSeconds();
    // Halfway, at p = 0.5, both numbers stand at scale 0.8 and opacity 0.5. Should the spring pass
    // 1, say p = 1.1, the old number's opacity is negative and it is skipped, while the new one
    // swells to 1.04 with its opacity clamped to 1.
    const double p = m_previous ? SpringCurve::progress(t, kSpringResponse, kSpringDamping) : 1.0;
    if (m_previous) paintNumber(painter, l.dial, *m_previous, 1.0 - 0.4 * std::clamp(p, 0.0, 1.0), 1.0 - p);
    paintNumber(painter, l.dial, m_value, 0.6 + 0.4 * p, p);

    // paintNumber restores the painter, so its scale and opacity do not carry over to these texts.
    painter.setFont(titleFont());
    painter.setPen(white(0.85));
    painter.drawText(l.title, Qt::AlignCenter, kTitle);
    painter.setFont(hintFont());
    painter.setPen(white(0.55));
    painter.drawText(l.hint, Qt::AlignCenter, kHint);
}
