/*
 * Draws one capture as a card in three layers: a tint for selection or hover, a face with picture,
 * badges and caption, and a spinner while uploading. The tint and spinner vary with emphasis and
 * spinnerAngle while the face reads neither, so a caller can keep the face as a picture and paint
 * the other two around it. The layers have to be painted in that order. thumbnailRect and markRect
 * fix the positions both for drawing and for hit tests such as the grid's tooltips.
 */
#include "vault-window/VaultGridCard.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "vault-window/VaultKindStyle.h"
#include "vault-window/VaultPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kInset = 7;
constexpr qreal kThumbnailHeight = 92;
constexpr qreal kOverlayInset = 5;
// Glyph size plus padding on both sides: 8.5 + 8 = 16.5 for the kind badge and 7 + 7 = 14 for the
// mark. The glyph sizes recur in paintFace and must change with these.
constexpr qreal kBadgeDiameter = 8.5 + 2 * 4;
constexpr qreal kMarkDiameter = 7 + 2 * 3.5;

// Fonts and their metrics, made once: every card paints with the same ones.
struct CaptionFonts {
    QFont title = PaintKit::pixelFont(11.5, QFont::DemiBold);
    QFont detail = PaintKit::pixelFont(9.5);
    // Members are initialised in order of declaration, so the metrics must stay below the fonts
    // they measure.
    QFontMetricsF titleMetrics{title};
    QFontMetricsF detailMetrics{detail};
};

const CaptionFonts &captionFonts() {
    // Created on first use, not at program start, when there is no QGuiApplication for fonts yet.
    static const CaptionFonts fonts;
    return fonts;
}

// Scales the image to cover the rectangle and crops the rest evenly. A 160 x 90 picture in a 122 x
// 92 area gets max(0.76, 1.02) = 1.02, is drawn about 164 wide and loses some 21 on either side.
// The image must not be null, as its size is a divisor.
void drawFilled(QPainter &painter, const QRectF &rect, qreal radius, const QImage &image) {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip);
    const QSizeF source = image.size() / image.devicePixelRatio();
    const qreal scale = std::max(rect.width() / source.width(), rect.height() / source.height());
    const QSizeF drawn = source * scale;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2,
                             drawn.width(), drawn.height()),
                      image);
    painter.restore();
}

void drawSpinner(QPainter &painter, const QRectF &rect, qreal angle) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A light disc keeps the spinner readable over any picture.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawEllipse(rect);
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Angles are sixteenths of a degree and run anticlockwise from three o'clock, so the minus
    // makes the arc turn clockwise: an angle of 90 starts it at six o'clock.
    painter.drawArc(rect.adjusted(3, 3, -3, -3), int(-angle * 16), 270 * 16);
    painter.restore();
}

}  // namespace

// The first match wins, so a capture that already has a remote URL shows the spinner or the
// failure of a newer attempt rather than the tick.
VaultGridCard::Mark VaultGridCard::mark() const {
    if (isUploading) return Mark::uploading;
    if (uploadFailed) return Mark::failed;
    if (uploadPaused) return Mark::paused;
    if (record.remoteURL) return Mark::uploaded;
    return Mark::none;
}

// Empty for uploading and none; the grid then shows the card's title instead.
QString VaultGridCard::markToolTip(Mark mark) {
    switch (mark) {
        case Mark::failed:
            return QStringLiteral("Upload failed");
        case Mark::paused:
            return QStringLiteral("Upload stopped — resume it from the detail pane");
        case Mark::uploaded:
            return QStringLiteral("Uploaded");
        case Mark::uploading:
        case Mark::none:
            break;
    }
    return {};
}

QRectF VaultGridCard::thumbnailRect(const QRectF &card) {
    return {card.left() + kInset, card.top() + kInset, card.width() - 2 * kInset, kThumbnailHeight};
}

QRectF VaultGridCard::markRect(const QRectF &card) {
    const QRectF thumb = thumbnailRect(card);
    return {thumb.right() - kOverlayInset - kMarkDiameter, thumb.top() + kOverlayInset, kMarkDiameter, kMarkDiameter};
}

void VaultGridCard::paint(QPainter &painter, const QRectF &card, const QImage *thumbnail,
                          const QPalette &palette) const {
    paintBackground(painter, card, palette);
    paintFace(painter, card, thumbnail, palette);
    paintSpinner(painter, card);
}

void VaultGridCard::paintBackground(QPainter &painter, const QRectF &card, const QPalette &palette) const {
    // Clamped, so a value beyond 0 to 1 cannot push the tint's alpha out of range.
    const qreal t = std::clamp(emphasis, qreal(0), qreal(1));
    if (isSelected) {
        VaultPaint::roundedRect(painter, card, 10, PaintKit::faded(Brand::accent(), 0.14 * t),
                                PaintKit::faded(Brand::accent(), 0.55 * t), 1.2);
    } else if (hovering) {
        VaultPaint::roundedRect(painter, card, 10, PaintKit::faded(Brand::Surface::hover(palette), t));
    }
}

void VaultGridCard::paintSpinner(QPainter &painter, const QRectF &card) const {
    // One pixel larger all round than the other marks, 16 instead of 14 across.
    if (mark() == Mark::uploading) drawSpinner(painter, markRect(card).adjusted(-1, -1, 1, 1), spinnerAngle);
}

void VaultGridCard::paintFace(QPainter &painter, const QRectF &card, const QImage *thumbnail,
                              const QPalette &palette) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The thumbnail area: the kind symbol until (or unless) a picture comes.
    const QRectF thumb = thumbnailRect(card);
    VaultPaint::roundedRect(painter, thumb, 8, Brand::Surface::raised(palette));
    const QColor accent = VaultKindStyle::accent(record.kind);
    // A null pointer and a null image are treated alike; drawFilled needs a real size.
    if (thumbnail && !thumbnail->isNull()) {
        drawFilled(painter, thumb, 8, *thumbnail);
    } else {
        VaultPaint::symbol(painter, thumb, VaultKindStyle::symbol(record.kind), 24, PaintKit::faded(accent, 0.85));
    }
    // Drawn after the picture, which would otherwise cover the edge line.
    VaultPaint::roundedRect(painter, thumb, 8, Qt::transparent, Brand::Surface::hairline(palette), 0.7);

    // The kind badge at the top left.
    painter.setPen(Qt::NoPen);
    const QRectF badge(thumb.left() + kOverlayInset, thumb.top() + kOverlayInset, kBadgeDiameter, kBadgeDiameter);
    painter.setBrush(PaintKit::faded(accent, 0.9));
    painter.drawEllipse(badge);
    VaultPaint::symbol(painter, badge, VaultKindStyle::symbol(record.kind), 8.5, Qt::white);

    // The upload mark at the top right (the spinner is drawn apart: it turns).
    const QRectF markArea = markRect(card);
    const Mark shown = mark();
    if (shown == Mark::failed || shown == Mark::uploaded || shown == Mark::paused) {
        painter.setPen(Qt::NoPen);
        const QColor fill = shown == Mark::failed   ? VaultPaint::red(0.92)
                            : shown == Mark::paused ? QColor(142, 142, 147, 235)
                                                    : VaultPaint::green(0.92);
        painter.setBrush(fill);
        painter.drawEllipse(markArea);
        const QString glyph = shown == Mark::failed   ? QStringLiteral("exclamationmark")
                              : shown == Mark::paused ? QStringLiteral("pause.fill")
                                                      : QStringLiteral("checkmark");
        VaultPaint::symbol(painter, markArea, glyph, 7, Qt::white);
    }

    // The caption: the title on one line, cut in the middle, and the detail.
    const CaptionFonts &fonts = captionFonts();
    const qreal left = card.left() + kInset + 2;
    // Margins of 9 on each side: a card 140 wide leaves 122 for the text, and one below 18 gives
    // 0, not a negative width.
    const qreal width = std::max<qreal>(0, card.width() - 2 * kInset - 4);
    const QRectF titleRect(left, thumb.bottom() + kInset, width, fonts.titleMetrics.height());
    painter.setFont(fonts.title);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fonts.titleMetrics.elidedText(record.title, Qt::ElideMiddle, width));
    const QRectF detailRect(left, titleRect.bottom() + 2, width, fonts.detailMetrics.height());
    painter.setFont(fonts.detail);
    painter.setPen(VaultPaint::secondary(palette));
    painter.drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fonts.detailMetrics.elidedText(record.detailText(), Qt::ElideRight, width));
    painter.restore();
}
