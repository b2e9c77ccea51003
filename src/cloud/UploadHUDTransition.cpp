#include "cloud/UploadHUDTransition.h"

#include "ui/SpringCurve.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

UploadHUDTransition::UploadHUDTransition(QWidget *hud, qreal cornerRadius)
    : QWidget(hud), m_frames(new QTimer(this)), m_cornerRadius(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(hud->rect());
    m_frames->setInterval(16);
    connect(m_frames, &QTimer::timeout, this, &UploadHUDTransition::tick);
    hide();
}

double UploadHUDTransition::phaseProgress(double seconds) {
    const double t = std::clamp(seconds / kPhaseSeconds, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t) * (1 - t);  // cubic ease-out
}

void UploadHUDTransition::swap(const QPixmap &outgoing, const QPixmap &incoming, QPointF pillOrigin,
                               std::function<void()> finished) {
    finish();
    m_kind = Kind::swap;
    m_outgoing = outgoing;
    m_incoming = incoming;
    m_origin = pillOrigin;
    m_finished = std::move(finished);
    m_length = SpringCurve::settleTime(kSpringResponse, kSpringDamping);
    m_clock.start();
    m_frames->start();
    raise();
    show();
    update();
}

void UploadHUDTransition::crossFade(const QPixmap &before, QPointF pillOrigin) {
    finish();
    m_kind = Kind::crossFade;
    m_outgoing = before;
    m_incoming = QPixmap();
    m_origin = pillOrigin;
    m_length = kPhaseSeconds;
    m_clock.start();
    m_frames->start();
    raise();
    show();
    update();
}

void UploadHUDTransition::finish() {
    if (m_kind == Kind::none) return;
    m_kind = Kind::none;
    m_frames->stop();
    m_outgoing = QPixmap();
    m_incoming = QPixmap();
    hide();
    if (auto finished = std::exchange(m_finished, {})) finished();
}

bool UploadHUDTransition::isRunning() const {
    return m_kind != Kind::none;
}

double UploadHUDTransition::share() const {
    const double seconds = m_clock.isValid() ? double(m_clock.nsecsElapsed()) / 1e9 : m_length;
    switch (m_kind) {
        case Kind::swap:
            return SpringCurve::progress(seconds, kSpringResponse, kSpringDamping);
        case Kind::crossFade:
            return phaseProgress(seconds);
        case Kind::none:
            break;
    }
    return 1;
}

double UploadHUDTransition::incomingOpacity() const {
    return m_kind == Kind::swap ? std::clamp(share(), 0.0, 1.0) : 1.0;
}

double UploadHUDTransition::incomingScale() const {
    return m_kind == Kind::swap ? kInsertScale + (1 - kInsertScale) * share() : 1.0;
}

double UploadHUDTransition::outgoingOpacity() const {
    return m_kind == Kind::none ? 0.0 : std::clamp(1 - share(), 0.0, 1.0);
}

void UploadHUDTransition::tick() {
    if (m_clock.isValid() && double(m_clock.nsecsElapsed()) / 1e9 >= m_length) {
        finish();
        return;
    }
    update();
}

void UploadHUDTransition::paintEvent(QPaintEvent *) {
    if (m_kind == Kind::none) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // A picture of the pill holds its square corners: paint it through the
    // pill's shape.
    const auto paintShaped = [&](const QPixmap &picture, const QPointF &at) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(at, picture.deviceIndependentSize()), m_cornerRadius, m_cornerRadius);
        painter.setPen(Qt::NoPen);
        QBrush brush(picture);
        brush.setTransform(QTransform::fromTranslate(at.x(), at.y()));
        painter.setBrush(brush);
        painter.drawPath(shape);
    };
    if (!m_outgoing.isNull()) {
        painter.setOpacity(outgoingOpacity());
        paintShaped(m_outgoing, m_origin);
    }
    if (!m_incoming.isNull()) {
        const QSizeF size = m_incoming.deviceIndependentSize();
        const QPointF centre = m_origin + QPointF(size.width() / 2, size.height() / 2);
        const double scale = incomingScale();
        painter.setOpacity(incomingOpacity());
        painter.translate(centre);
        painter.scale(scale, scale);
        paintShaped(m_incoming, QPointF(-size.width() / 2, -size.height() / 2));
    }
}
