#include "windows/about/AboutHero.h"

#include "ui/SymbolIcon.h"
#include "core/Brand.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <utility>

namespace {

constexpr qreal kTileRadius = 30;

// A blurred copy of the icon's rounded square in `color`, `blur` pixels
// soft on every side: drawn small and scaled up twice with smoothing, which
// is close to a Gaussian blur at a fraction of its cost. Made once per look.
QImage blurredSquare(int side, qreal radius, int blur, const QColor &color) {
    const int full = side + 4 * blur;
    const qreal factor = qMax(2.0, blur / 3.0);
    const int small = qMax(4, qRound(full / factor));
    QImage tiny(small, small, QImage::Format_ARGB32_Premultiplied);
    tiny.fill(Qt::transparent);
    {
        QPainter painter(&tiny);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(small / qreal(full), small / qreal(full));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(2 * blur, 2 * blur, side, side), radius, radius);
        painter.fillPath(shape, color);
    }
    QImage middle = tiny.scaled(small * 2, small * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .scaled(small, small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return middle.scaled(full, full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

AboutHero::AboutHero(QIcon icon, QWidget *parent) : QWidget(parent), m_icon(std::move(icon)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AboutHero::setAppear(qreal appear) {
    m_appear = appear;
    update();
}

void AboutHero::setGlow(qreal glow) {
    m_glow = glow;
    update();
}

QRectF AboutHero::iconRect() const {
    return {(width() - kIconSide) / 2.0, 0, qreal(kIconSide), qreal(kIconSide)};
}

const QImage &AboutHero::shadow(int blurRadius) {
    QImage &slot = blurRadius <= 16 ? m_calmShadow : m_brightShadow;
    if (slot.isNull()) slot = blurredSquare(kIconSide, kTileRadius, blurRadius, Brand::accent());
    return slot;
}

void AboutHero::paintTile(QPainter &painter, const QRectF &rect) const {
    QPainterPath shape;
    shape.addRoundedRect(rect, kTileRadius, kTileRadius);
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    fill.setColorAt(0, Brand::accentSoft());
    fill.setColorAt(1, Brand::accent());
    painter.fillPath(shape, fill);
    const QPixmap bolt = SymbolIcon::pixmap(QStringLiteral("bolt.fill"), 52, Qt::white, devicePixelRatioF());
    painter.drawPixmap(rect.center() - QPointF(26, 26), bolt);
}

void AboutHero::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal appear = qBound(0.0, m_appear, 1.0);
    const QRectF icon = iconRect();
    // Grows from 0.7 about its centre while it fades in.
    painter.translate(icon.center());
    const qreal scale = 0.7 + 0.3 * appear;
    painter.scale(scale, scale);
    painter.translate(-icon.center());
    painter.setOpacity(appear);

    // The calm shadow (0.3, radius 16) and the bright one (0.55, radius 26),
    // crossfaded by the glow, 10 pixels down.
    const qreal glow = qBound(0.0, m_glow, 1.0);
    for (const auto &[blur, opacity] : {std::pair{16, 0.3 * (1 - glow)}, std::pair{26, 0.55 * glow}}) {
        if (opacity <= 0.001) continue;
        const QImage &image = shadow(blur);
        painter.setOpacity(appear * opacity);
        painter.drawImage(QPointF(icon.x() - 2 * blur, icon.y() - 2 * blur + 10), image);
    }
    painter.setOpacity(appear);
    const qreal ratio = devicePixelRatioF();
    if (m_face.isNull() || !qFuzzyCompare(m_face.devicePixelRatio(), ratio)) {
        // The icon itself never changes: drawn once, then copied.
        QImage face(QSize(kIconSide, kIconSide) * ratio, QImage::Format_ARGB32_Premultiplied);
        face.setDevicePixelRatio(ratio);
        face.fill(Qt::transparent);
        QPainter facePainter(&face);
        facePainter.setRenderHint(QPainter::Antialiasing);
        facePainter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF at(0, 0, kIconSide, kIconSide);
        if (m_icon.isNull()) {
            paintTile(facePainter, at);
        } else {
            m_icon.paint(&facePainter, at.toRect());
        }
        facePainter.end();
        m_face = face;
    }
    painter.drawImage(icon.topLeft(), m_face);
}

AboutGlow::AboutGlow(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AboutGlow::setAppear(qreal appear) {
    m_appear = appear;
    update();
}

void AboutGlow::paintEvent(QPaintEvent *) {
    if (m_appear <= 0) return;
    const qreal ratio = devicePixelRatioF();
    if (m_light.size() != size() * ratio) {
        // Drawn once per size and then copied: the gradient is the costly part.
        m_light = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_light.setDevicePixelRatio(ratio);
        m_light.fill(Qt::transparent);
        QPainter painter(&m_light);
        // A 260-pixel disc at 0.25, blurred by 90: full strength in the
        // middle, fading out over the blur's reach.
        const qreal reach = 130 + 90;
        QRadialGradient light(centre(), reach);
        QColor colour = Brand::accent();
        const auto at = [&](qreal alpha) {
            colour.setAlphaF(float(alpha));
            return colour;
        };
        light.setColorAt(0.0, at(0.25 * 0.9));
        light.setColorAt(0.35, at(0.25 * 0.75));
        light.setColorAt(0.6, at(0.25 * 0.4));
        light.setColorAt(0.8, at(0.25 * 0.12));
        light.setColorAt(1.0, at(0));
        painter.fillRect(rect(), light);
    }
    QPainter painter(this);
    painter.setOpacity(qBound(0.0, m_appear, 1.0));
    painter.drawImage(QPointF(0, 0), m_light);
}
