/*
 * Draws symbols, the progress ring and the tray badge, and wraps them as icons. A symbol passes a
 * name check, a cached SVG renderer and a recolouring step; trayImage() then puts either that
 * picture or the ring on a coloured badge. The icon functions hand their drawing to a deferred
 * builder, which captures its arguments by value because it may run after the caller's own are
 * gone.
 */
#include "app/StatusIcons.h"

#include "app/DeferredIconEngine.h"
#include "core/Brand.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace StatusIcons {

namespace {

// Symbol names are dotted words of small letters and digits
// ("arrow.up.circle.fill"), nothing else. Checked by hand: a regular
// expression here was the only use of the pattern engine at start-up.
bool isSymbolName(const QString &symbol) {
    // True wherever a letter or digit must come next, at the start and after each dot. That
    // rejects an empty name, ".a", "a..b" and "a.".
    bool wordStart = true;
    for (const QChar c : symbol) {
        if (c == u'.') {
            if (wordStart) return false;
            wordStart = true;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            wordStart = false;
        } else {
            return false;
        }
    }
    return !wordStart;
}

// One parsed renderer per symbol (or none, remembered too), on the main thread.
QSvgRenderer *renderer(const QString &symbol) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const auto it = cache.constFind(symbol);
    if (it != cache.constEnd()) return it->get();
    std::shared_ptr<QSvgRenderer> loaded;
    const QString path = QStringLiteral(":/icons/%1.svg").arg(symbol);
    // The name is checked first, so one with a slash or a capital is never looked up.
    if (isSymbolName(symbol) && QFile::exists(path)) {
        loaded = std::make_shared<QSvgRenderer>(path);
        if (!loaded->isValid()) loaded.reset();
    }
    cache.insert(symbol, loaded);
    // The cache owns the renderer and drops no entry, so the bare pointer stays good for later
    // calls.
    return loaded.get();
}

// Keeps the picture's coverage and paints it in one colour.
void tint(QImage &image, const QColor &colour) {
    QPainter painter(&image);
    // SourceIn scales the new colour by the alpha already in the image: clear pixels stay clear
    // and a half-covered edge keeps half the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
}

QColor badgeColour(StatusButtonState::Look look) {
    switch (look) {
        case StatusButtonState::Look::recording:
            return QColor(0xE5, 0x38, 0x35);
        case StatusButtonState::Look::paused:
            return QColor(0xE0, 0x8E, 0x0B);
        case StatusButtonState::Look::idle:
        case StatusButtonState::Look::uploading:
            break;
    }
    return Brand::accent();
}

}  // namespace

QImage symbolImage(const QString &symbol, int side, const QColor &colour) {
    QSvgRenderer *svg = renderer(symbol);
    if (!svg || side <= 0) return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends this painter before tint() opens its own, since an image accepts one
        // painter at a time.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(0, 0, side, side));
    }
    tint(image, colour);
    return image;
}

QIcon menuIcon(const QString &symbol, const QColor &colour) {
    // Tested now and not in the builder, so the caller gets a null icon at once for an unknown
    // symbol. The SVG is parsed here; only the drawing waits.
    if (!renderer(symbol)) return {};
    return DeferredIconEngine::icon([symbol, colour] {
        QIcon icon;
        for (const int side : {16, 32}) icon.addPixmap(QPixmap::fromImage(symbolImage(symbol, side, colour)));
        return icon;
    });
}

namespace {

// The ring in a square of 15 units, scaled to `square`: track and arc.
void paintRing(QPainter &painter, const QRectF &square, double progress, const QColor &colour) {
    const qreal unit = square.width() / 15.0;
    const qreal lineWidth = 2 * unit;
    // An inset of 1.5 units leaves a circle 12 units wide. The pen reaches 1 unit to either side
    // of it, so the stroke stays half a unit inside the square.
    const QRectF circle = square.adjusted(1.5 * unit, 1.5 * unit, -1.5 * unit, -1.5 * unit);
    QColor track = colour;
    track.setAlpha(77);  // 0.3 of opaque
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, lineWidth));
    painter.drawEllipse(circle);

    // NaN and infinity count as no progress, and a negative value leaves at the next line with the
    // track alone. A fraction of 0.25 gives a span of -1440, a quarter turn.
    const double fraction = std::isfinite(progress) ? std::min(progress, 1.0) : 0.0;
    if (fraction <= 0) return;
    painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles counter-clockwise from three o'clock in sixteenths of
    // a degree: start at the top and sweep clockwise (negative span).
    painter.drawArc(circle, 90 * 16, -int(std::lround(360.0 * 16 * fraction)));
}

}  // namespace

QImage progressRingImage(double progress, qreal devicePixelRatio) {
    const qreal dpr = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int side = std::max(1, int(std::lround(15 * dpr)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter starts, so it works in points and the 15 by 15 square fills the image
    // at other ratios too: at 2 the image is 30 pixels wide.
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRing(painter, QRectF(0, 0, 15, 15), progress, Qt::black);
    return image;
}

QImage trayImage(const StatusButtonState &state, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge = QRectF(0, 0, side, side).adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04);
    const QColor fill = badgeColour(state.look);
    if (state.look == StatusButtonState::Look::idle) {
        // Idle alone gets the gradient; uploading shares its accent colour but is filled flat.
        painter.setBrush(Brand::gradient(badge));
    } else {
        painter.setBrush(fill);
    }
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(badge, side * 0.22, side * 0.22);

    // The glyph takes 72 percent of the side, in whole pixels, and is centred: a side of 22 gives
    // 15.84, so 16, with 3 pixels left around it.
    const int glyph = std::max(1, int(std::lround(side * 0.72)));
    const QPointF origin((side - glyph) / 2.0, (side - glyph) / 2.0);
    if (state.look == StatusButtonState::Look::uploading) {
        paintRing(painter, QRectF(origin, QSizeF(glyph, glyph)), state.ringProgress, Qt::white);
    } else if (const QImage picture = symbolImage(state.symbol, glyph, Qt::white); !picture.isNull()) {
        // A symbol without a picture leaves the badge bare.
        painter.drawImage(origin, picture);
    }
    return image;
}

QIcon trayIcon(const StatusButtonState &state) {
    return DeferredIconEngine::icon([state] {
        QIcon icon;
        for (const int side : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(trayImage(state, side)));
        return icon;
    });
}

}  // namespace StatusIcons
