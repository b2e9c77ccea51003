/*
 * Paints the timeline from the model's fractions and turns mouse input into changes of them. A
 * press picks a handle, which stays chosen until the release; each move in between goes through
 * TrimInteraction to the model, whose changed signal brings the repaint. Hovering is separate: two
 * flags and two animations, one pair per end, drive only the glow, the cursor and the tooltip.
 */
#include "recording/trim/TrimTimeline.h"

#include "core/Brand.h"
#include "recording/trim/TrimInteraction.h"
#include "recording/trim/TrimUI.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
// Width of the hover zone centred on each handle, so it reaches 22 to either side.
constexpr qreal kHandleArea = 44;
}

TrimTimeline::TrimTimeline(TrimController &controller, QWidget *parent) : QWidget(parent), m_c(controller) {
    // Without tracking, moves arrive only while a button is held and hovering would go unnoticed.
    setMouseTracking(true);
    setFixedHeight(64);
    setMinimumWidth(200);
    setToolTip(QString());
    for (QVariantAnimation *animation : {&m_startGlow, &m_endGlow}) {
        animation->setDuration(120);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    connect(&m_c, &TrimController::changed, this, [this] { update(); });
    connect(&m_c, &TrimController::thumbnailsChanged, this, [this] { update(); });
}

void TrimTimeline::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);

    // Filmstrip: equal cells, images cropped to fill; faint grey until they come.
    p.fillRect(rect(), Qt::black);
    const auto &thumbs = m_c.thumbnails();
    // While there are no slots the loop doesn't run, so the divisions by count never see 0.
    const int count = int(thumbs.size());
    const QColor placeholder = QColor::fromRgbF(1, 1, 1, 0.08f);
    for (int i = 0; i < count; ++i) {
        const QRectF cell(w * i / count, 0, w / count, h);
        if (!thumbs[size_t(i)]) {
            p.fillRect(cell.adjusted(0.5, 0, -0.5, 0), placeholder);
            continue;
        }
        const QImage &image = *thumbs[size_t(i)];
        const QSizeF scaled = QSizeF(image.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
        // The part of the image that fills the cell, in image pixels. A 200 x 100 image for a 50 x
        // 64 cell scales to 128 x 64; 39 is cut on each side, which is 60.9 image pixels, leaving
        // a source 78.1 wide and the full 100 high.
        const QRectF source((scaled.width() - cell.width()) / 2 * image.width() / scaled.width(),
                            (scaled.height() - cell.height()) / 2 * image.height() / scaled.height(),
                            cell.width() * image.width() / scaled.width(),
                            cell.height() * image.height() / scaled.height());
        p.drawImage(cell, image, source);
    }

    const qreal startX = m_c.startFrac() * w;
    const qreal endX = m_c.endFrac() * w;
    const qreal playX = m_c.playFrac() * w;
    const QColor shade(0, 0, 0, 128);
    p.fillRect(QRectF(0, 0, std::max(startX, 0.0), h), shade);
    p.fillRect(QRectF(endX, 0, std::max(w - endX, 0.0), h), shade);
    p.setPen(QPen(Brand::accent(), 2.5));
    p.setBrush(Qt::NoBrush);
    // The inset is half the pen's width, so the whole stroke stays within the selection.
    p.drawRoundedRect(QRectF(startX, 0, std::max(endX - startX, 0.0), h).adjusted(1.25, 1.25, -1.25, -1.25), 8, 8);

    // The playhead never leaves the row: at the end it sits 2 inside.
    const qreal lineX = std::max(std::min(playX, w - 2), 0.0);
    // A shadow half a unit wider than the line on each side keeps the white visible on bright
    // frames.
    p.fillRect(QRectF(lineX - 0.5, 0, 3, h), QColor(0, 0, 0, 64));
    p.fillRect(QRectF(lineX, 0, 2, h), Qt::white);

    // The handles come last, above shade and playhead; where they overlap, the end handle covers
    // the start.
    paintHandle(p, startX, m_startGlow.currentValue().toReal());
    paintHandle(p, endX, m_endGlow.currentValue().toReal());
}

// hover runs from 0 to 1 and widens the bar from 14 to 18. The bar is centred on x, so at either
// end of the row the clip hides its outer half.
void TrimTimeline::paintHandle(QPainter &p, qreal x, qreal hover) {
    const qreal h = height();
    const qreal barWidth = 14 + 4 * hover;
    const QRectF bar(x - barWidth / 2, 0, barWidth, h);
    // Glow: the accent at 0.3 resting, 0.65 hovered, wider when hovered.
    QColor glow = Brand::accent();
    const qreal radius = 2 + 4 * hover;
    // Stacked halos, largest first, build up towards the bar. At rest there are two, with alphas
    // 0.035 and 0.07; fully hovered there are six.
    for (qreal r = radius; r > 0; r -= 1) {
        glow.setAlphaF(float((0.3 + 0.35 * hover) * 0.35 * (1 - r / (radius + 1))));
        QPainterPath halo;
        halo.addRoundedRect(bar.adjusted(-r, -r, r, r), 5 + r, 5 + r);
        p.fillPath(halo, glow);
    }
    QPainterPath body;
    body.addRoundedRect(bar, 5, 5);
    p.fillPath(body, Brand::gradient(bar));
    // The grip: three short bars.
    const qreal gripWidth = barWidth * 0.42;
    for (int i = -1; i <= 1; ++i) {
        QPainterPath grip;
        grip.addRoundedRect(QRectF(x - gripWidth / 2, h / 2 + i * 5 - 1, gripWidth, 2), 1, 1);
        p.fillPath(grip, QColor::fromRgbF(1, 1, 1, 0.95f));
    }
}

void TrimTimeline::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_c.isEditable()) return;
    const double f = TrimInteraction::fractionAt(event->position().x(), width());
    m_active = TrimInteraction::chooseHandle(f, m_c.startFrac(), m_c.endFrac());
    // Applied on the press itself, so a click without any movement already moves the chosen handle
    // or playhead.
    TrimInteraction::drag(m_c, *m_active, f);
}

void TrimTimeline::mouseMoveEvent(QMouseEvent *event) {
    // buttons() is the held state; button() is always empty for a move. Hover isn't updated during
    // a drag, so the release catches up on it.
    if (m_active && (event->buttons() & Qt::LeftButton)) {
        TrimInteraction::drag(m_c, *m_active, TrimInteraction::fractionAt(event->position().x(), width()));
        return;
    }
    updateHover(event->position().x());
}

void TrimTimeline::mouseReleaseEvent(QMouseEvent *event) {
    m_active.reset();
    updateHover(event->position().x());
}

void TrimTimeline::leaveEvent(QEvent *) {
    // Far enough left to be outside both hover zones, which clears both flags.
    updateHover(-1000);
}

void TrimTimeline::updateHover(qreal x) {
    const qreal startX = m_c.startFrac() * width();
    const qreal endX = m_c.endFrac() * width();
    const bool overStart = std::abs(x - startX) <= kHandleArea / 2;
    // The start wins where the zones overlap, so at most one end glows.
    const bool overEnd = !overStart && std::abs(x - endX) <= kHandleArea / 2;
    setHover(m_hoverStart, overStart, m_startGlow);
    setHover(m_hoverEnd, overEnd, m_endGlow);
    if (m_hoverStart || m_hoverEnd) {
        setCursor(Qt::SizeHorCursor);
        setToolTip(m_hoverStart ? QStringLiteral("Drag to set the start point")
                                : QStringLiteral("Drag to set the end point"));
    } else {
        unsetCursor();
        setToolTip(QString());
    }
}

void TrimTimeline::setHover(bool &flag, bool value, QVariantAnimation &animation) {
    // Mouse moves call this constantly; restarting the fade each time would keep it from
    // finishing.
    if (flag == value) return;
    flag = value;
    animation.stop();
    // Starts from the value now shown, so turning back midway doesn't jump: leaving at 0.6 fades
    // from 0.6 to 0.
    animation.setStartValue(animation.currentValue().isValid() ? animation.currentValue() : QVariant(0.0));
    animation.setEndValue(value ? 1.0 : 0.0);
    animation.start();
}
