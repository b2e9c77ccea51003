#include "editor/model/AnnotationPainter.h"

#include "editor/model/CanvasGeometry.h"
#include "editor/model/EditorFont.h"
#include "editor/model/RedactionFilter.h"
#include "editor/model/StyleLimits.h"
#include "editor/model/TextBoxFitter.h"
#include "editor/model/TextBoxLayout.h"
#include "editor/model/TextLayoutCache.h"
#include "support/AppLog.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace AnnotationPainter {

namespace {

QColor withAlpha(const RGBAColor &color, double alpha) {
    QColor c = color.toQColor();
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Strokes as the shapes are drawn: no dashes, a miter limit of 10. A width of
// zero strokes nothing (Qt would draw a one-pixel hairline).
bool setStroke(QPainter &painter, const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    if (!(width > 0)) {
        painter.setPen(Qt::NoPen);
        return false;
    }
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    return true;
}

void strokePath(QPainter &painter, const QPainterPath &path, const QColor &color, double width, Qt::PenCapStyle cap,
                Qt::PenJoinStyle join) {
    if (!setStroke(painter, color, width, cap, join)) return;
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void fillPath(QPainter &painter, const QPainterPath &path, const QColor &color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
}

// A stroke through `points`, in runs of kRunSegments segments. Only the
// segments that come within `reach` of `visible` are drawn, so repainting a
// small part of a long stroke does not stroke all of it; a cut lies where its
// round cap cannot reach the visible area.
//
// Qt fills a stroked path's outline as one shape: a long freehand line that
// crosses itself many times costs far more than its length (a scribble of
// 100,000 points took 14 s as one path, under one as runs). Runs with round
// caps and joins that meet at shared points look like one stroke when they
// are opaque; a translucent colour is applied once over all of them (see
// strokeFreehand()).
constexpr qsizetype kRunSegments = 16;

void strokeRuns(QPainter &painter, const QList<QPointF> &points, const QRectF &visible, double reach) {
    if (points.isEmpty()) return;
    // One point still leaves a dot under a round cap.
    if (points.size() == 1) {
        QPainterPath dot;
        dot.moveTo(points.first());
        dot.lineTo(points.first());
        painter.drawPath(dot);
        return;
    }
    const bool everything = visible.isNull();
    const QRectF near = visible.adjusted(-reach, -reach, reach, reach);
    QPainterPath run;
    qsizetype segments = 0;
    auto flush = [&] {
        if (segments > 0) painter.drawPath(run);
        run.clear();
        segments = 0;
    };
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF &a = points[i - 1], &b = points[i];
        const bool meets =
            everything || (std::max(a.x(), b.x()) >= near.left() && std::min(a.x(), b.x()) <= near.right() &&
                           std::max(a.y(), b.y()) >= near.top() && std::min(a.y(), b.y()) <= near.bottom());
        if (!meets) {
            flush();
            continue;
        }
        // Runs start at fixed segments, so a partial repaint strokes the
        // visible segments in the same runs as a whole paint.
        if ((i - 1) % kRunSegments == 0) flush();
        if (segments == 0) run.moveTo(a);
        run.lineTo(b);
        ++segments;
    }
    flush();
}

QRectF pointBounds(const QList<QPointF> &points) {
    if (points.isEmpty()) return {};
    double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// A freehand stroke in `color` (its alpha applied once over the whole
// stroke), multiplied into what is under it for a highlighter. Opaque
// strokes are drawn straight; others through an image of the part that can
// be seen, drawn with the colour's alpha.
void strokeFreehand(QPainter &painter, const QList<QPointF> &points, const QRectF &visible, const QColor &color,
                    double width, bool multiply) {
    if (!(width > 0) || points.isEmpty() || color.alpha() == 0) return;
    const double reach = width / 2 + 1;
    QColor opaque = color;
    opaque.setAlpha(255);
    QPen pen(opaque, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    if (color.alpha() == 255 && !multiply) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        strokeRuns(painter, points, visible, reach);
        return;
    }
    QRectF area = pointBounds(points).adjusted(-reach, -reach, reach, reach);
    if (!visible.isNull()) area = area.intersected(visible.adjusted(-1, -1, 1, 1));
    const QTransform device = painter.deviceTransform();
    const QRect deviceArea = device.mapRect(area).toAlignedRect();
    if (deviceArea.isEmpty()) return;
    Layers layer;
    layer.origin = deviceArea.topLeft();
    layer.multiply = multiply;
    layer.body = QImage(deviceArea.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.body.isNull()) {
        // No memory for the layer: the runs in the translucent colour (where
        // they overlap, a little darker).
        pen.setColor(color);
        painter.save();
        if (multiply) painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        strokeRuns(painter, points, visible, reach);
        painter.restore();
        return;
    }
    layer.body.fill(Qt::transparent);
    {
        QPainter lp(&layer.body);
        lp.setRenderHints(painter.renderHints());
        lp.setTransform(device * QTransform::fromTranslate(-deviceArea.x(), -deviceArea.y()));
        lp.setPen(pen);
        lp.setBrush(Qt::NoBrush);
        strokeRuns(lp, points, visible, reach);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    drawLayers(painter, layer);
    painter.restore();
}

void drawArrow(QPainter &painter, const Annotation &a, const QColor &color) {
    const ArrowHead head = arrowHead(a);
    QPainterPath path;
    path.moveTo(a.start);
    path.lineTo(a.end);
    path.lineTo(head.h1);
    path.moveTo(a.end);
    path.lineTo(head.h2);
    strokePath(painter, path, color, StyleLimits::strokeWidth(a.style.strokeWidth), Qt::RoundCap, Qt::RoundJoin);
}

void drawText(QPainter &painter, const Annotation &a, const Context &context) {
    const QRectF r = a.boundingRect();
    if (a.style.textBackground) {
        const RGBAColor &bg = *a.style.textBackground;
        fillPath(painter, CanvasGeometry::continuousRoundedRect(r, textBackgroundRadius(a)),
                 withAlpha(bg, StyleLimits::unitComponent(bg.a) * StyleLimits::opacity(a.style.opacity)));
    }
    const QString text = a.text.isEmpty() ? QStringLiteral("Text") : a.text;
    const QPaintDevice *device = EditorFont::metricsDevice(painter.device());
    const QFont font = EditorFont::fontForDevice(a.style.fontName, a.style.fontSize, a.style.bold, device);
    const double wrap = std::max(r.width() - 2 * textInset(a), TextBoxFitter::kMinWrapWidth);
    const QString laidOut = TextBoxFitter::layoutString(text);

    std::shared_ptr<const TextBoxLayout> layout;
    if (context.texts) {
        layout = context.texts->layout(laidOut, font, device, wrap);
    } else {
        layout = std::make_shared<const TextBoxLayout>(laidOut, font, device, wrap);
    }
    const QSizeF size = layout->size();
    painter.setFont(font);
    painter.setPen(strokeColor(a));
    painter.setBrush(Qt::NoBrush);
    layout->draw(painter, QPointF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2),
                 context.visible);
}

void drawCounter(QPainter &painter, const Annotation &a) {
    const QRectF r = a.boundingRect();
    QPainterPath circle;
    circle.addEllipse(r);
    fillPath(painter, circle, withAlpha(a.style.color, StyleLimits::unitComponent(a.style.color.a)));
    strokePath(painter, circle, withAlpha(RGBAColor{1, 1, 1, 1}, 0.9), 2, Qt::FlatCap, Qt::MiterJoin);

    const double size = r.height() * 0.52;
    if (!(size > 0)) return;
    painter.setFont(EditorFont::fontForDevice(std::nullopt, size, true, painter.device()));
    painter.setPen(Qt::white);
    painter.drawText(r, Qt::AlignCenter | Qt::TextDontClip, QString::number(a.number));
}

void drawSpotlight(QPainter &painter, const Annotation &a, const Context &context) {
    const QRectF r = a.boundingRect();
    const QPainterPath hole = CanvasGeometry::continuousRoundedRect(r, StyleLimits::cornerRadius(a.style.cornerRadius));
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(QPointF(0, 0), context.imageSize));
    dim.addPath(hole);
    fillPath(painter, dim, withAlpha(RGBAColor{0, 0, 0, 1}, StyleLimits::opacity(a.style.opacity)));
    strokePath(painter, hole, withAlpha(RGBAColor{1, 1, 1, 1}, 0.5), 1, Qt::FlatCap, Qt::MiterJoin);
}

void drawRedaction(QPainter &painter, const Annotation &a, const Context &context) {
    const QPainterPath shape = CanvasGeometry::continuousRoundedRect(a.boundingRect(), 4);
    const RedactionPatch *patch = nullptr;
    if (context.patches) {
        const auto it = context.patches->constFind(a.id);
        if (it != context.patches->cend()) patch = &*it;
    }
    if (patch) {
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.drawImage(patch->drawRect, patch->image);
        painter.restore();
        return;
    }
    if (context.exporting) {
        // A patch that could not be made: the export never shows what is
        // under a redaction, not even through a veil.
        logg(LogArea::export_, QStringLiteral("redaction without a patch \u2014 area covered"));
        fillPath(painter, shape, QColor(128, 128, 128));
        return;
    }
    fillPath(painter, shape, QColor(128, 128, 128, 128));
}

// Draws the shadow through layers, limited to what can reach the visible
// area.
void drawWithShadow(QPainter &painter, const Annotation &a, const Context &context) {
    const double reach = 1.5 * CanvasGeometry::shadowBlur(*a.style.shadow) + 1;
    const QPointF offset = CanvasGeometry::shadowOffset(*a.style.shadow);
    const QRectF around = context.visible.adjusted(-reach - std::abs(offset.x()), -reach - std::abs(offset.y()),
                                                   reach + std::abs(offset.x()), reach + std::abs(offset.y()));
    const QRectF area = CanvasGeometry::reachedBounds(a, context.imageSize).intersected(around);
    if (area.isEmpty()) return;
    if (const auto layers = renderLayers(a, context, painter.deviceTransform(), painter.device(), area)) {
        drawLayers(painter, *layers);
    } else {
        drawBody(painter, a, context);  // no memory for the layers: at least the annotation
    }
}

}  // namespace

QColor strokeColor(const Annotation &a) {
    return withAlpha(a.style.color,
                     StyleLimits::unitComponent(a.style.color.a) * StyleLimits::opacity(a.style.opacity));
}

QColor fillColor(const Annotation &a) {
    const RGBAColor &c = a.style.fill.value_or(a.style.color);
    return withAlpha(c, StyleLimits::unitComponent(c.a) * StyleLimits::opacity(a.style.opacity));
}

ArrowHead arrowHead(const Annotation &a) {
    const double w = StyleLimits::strokeWidth(a.style.strokeWidth);
    const double length = std::max(4 * w, 16.0);
    const double angle = std::atan2(a.end.y() - a.start.y(), a.end.x() - a.start.x());
    constexpr double spread = std::numbers::pi / 6;
    return ArrowHead{
        QPointF(a.end.x() - length * std::cos(angle + spread), a.end.y() - length * std::sin(angle + spread)),
        QPointF(a.end.x() - length * std::cos(angle - spread), a.end.y() - length * std::sin(angle - spread)), length};
}

double textInset(const Annotation &a) {
    if (a.style.textPadding) return StyleLimits::textPadding(*a.style.textPadding);
    return std::max(0.62 * StyleLimits::fontSize(a.style.fontSize), 24.0) * 0.5;
}

double textBackgroundRadius(const Annotation &a) {
    return std::min(std::max(StyleLimits::fontSize(a.style.fontSize) * 0.32, 6.0), a.boundingRect().height() * 0.5);
}

std::optional<Layers> renderLayers(const Annotation &a, const Context &context, const QTransform &device,
                                   const QPaintDevice *target, const QRectF &area) {
    const QRect deviceArea = device.mapRect(area).toAlignedRect();
    if (deviceArea.isEmpty()) return std::nullopt;
    Layers layers;
    layers.origin = deviceArea.topLeft();
    layers.multiply = a.kind == AnnotationKind::highlighter;
    layers.body = QImage(deviceArea.size(), QImage::Format_ARGB32_Premultiplied);
    if (layers.body.isNull()) return std::nullopt;
    // Same DPI as the target, so text in the layer has the same size.
    const int dpiX = target ? target->logicalDpiX() : 72, dpiY = target ? target->logicalDpiY() : 72;
    layers.body.setDotsPerMeterX(qRound(dpiX / 0.0254));
    layers.body.setDotsPerMeterY(qRound(dpiY / 0.0254));
    layers.body.fill(Qt::transparent);
    Context inLayer = context;
    inLayer.visible = area;
    {
        QPainter lp(&layers.body);
        lp.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        lp.setTransform(device * QTransform::fromTranslate(-deviceArea.x(), -deviceArea.y()));
        drawBody(lp, a, inLayer);
    }
    if (a.style.shadow) {
        const ShadowStyle &shadow = *a.style.shadow;
        layers.shadow = layers.body;
        layers.shadow.detach();
        if (layers.shadow.isNull()) return std::nullopt;
        {
            QPainter sp(&layers.shadow);
            sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            sp.fillRect(layers.shadow.rect(), withAlpha(shadow.color, StyleLimits::unitComponent(shadow.color.a) *
                                                                          clampFinite(shadow.opacity, 0.0, 1.0, 1.0)));
        }
        const double deviceScale = std::sqrt(std::abs(device.determinant()));
        try {
            RedactionFilter::gaussianBlur(layers.shadow, CanvasGeometry::shadowBlur(shadow) / 2 * deviceScale);
        } catch (const std::bad_alloc &) {
            return std::nullopt;
        }
        const QPointF offset = CanvasGeometry::shadowOffset(shadow);
        layers.shadowOffset = device.map(offset) - device.map(QPointF(0, 0));
    }
    return layers;
}

void drawLayers(QPainter &painter, const Layers &layers, QPoint shift) {
    // The layers hold device pixels of the painter they were made for. They
    // are drawn through a world transform under which one unit is one device
    // pixel: the inverse of what the painter maps through besides its world
    // transform (a widget's offset in its window, the pixel ratio), so
    // nothing is applied twice. Taken from the painter without its world
    // transform, the inverse is exact for whole offsets and ratios of 1 and 2,
    // and the images are copied pixel for pixel.
    painter.save();
    painter.resetTransform();
    bool invertible = false;
    const QTransform toDevicePixels = painter.deviceTransform().inverted(&invertible);
    if (!invertible) {
        painter.restore();
        return;
    }
    painter.setWorldTransform(toDevicePixels);
    const QPointF at(layers.origin + shift);
    if (!layers.shadow.isNull()) painter.drawImage(at + layers.shadowOffset, layers.shadow);
    if (layers.multiply) painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawImage(at, layers.body);
    painter.restore();
}

void drawBody(QPainter &painter, const Annotation &a, const Context &context) {
    const double w = StyleLimits::strokeWidth(a.style.strokeWidth);
    const QRectF r = a.boundingRect();
    switch (a.kind) {
        case AnnotationKind::arrow:
            drawArrow(painter, a, strokeColor(a));
            return;
        case AnnotationKind::line: {
            QPainterPath path;
            path.moveTo(a.start);
            path.lineTo(a.end);
            strokePath(painter, path, strokeColor(a), w, Qt::RoundCap, Qt::MiterJoin);
            return;
        }
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse: {
            QPainterPath path;
            if (a.kind == AnnotationKind::rectangle) {
                path = CanvasGeometry::continuousRoundedRect(r, StyleLimits::cornerRadius(a.style.cornerRadius));
            } else {
                path.addEllipse(r);
            }
            if (a.style.filled) fillPath(painter, path, fillColor(a));
            strokePath(painter, path, strokeColor(a), w, Qt::FlatCap, Qt::MiterJoin);
            return;
        }
        case AnnotationKind::pen:
            strokeFreehand(painter, a.points, context.visible, strokeColor(a), w, false);
            return;
        case AnnotationKind::highlighter:
            strokeFreehand(painter, a.points, context.visible,
                           withAlpha(a.style.color, StyleLimits::unitComponent(a.style.color.a) * 0.4),
                           std::max(w, 14.0), true);
            return;
        case AnnotationKind::text:
            drawText(painter, a, context);
            return;
        case AnnotationKind::counter:
            drawCounter(painter, a);
            return;
        case AnnotationKind::spotlight:
            drawSpotlight(painter, a, context);
            return;
        case AnnotationKind::blur:
        case AnnotationKind::pixelate:
            drawRedaction(painter, a, context);
            return;
    }
}

void draw(QPainter &painter, const Annotation &a, const Context &context) {
    if (a.style.shadow &&
        StyleLimits::unitComponent(a.style.shadow->color.a) * clampFinite(a.style.shadow->opacity, 0.0, 1.0, 1.0) > 0) {
        drawWithShadow(painter, a, context);
    } else {
        drawBody(painter, a, context);
    }
}

}  // namespace AnnotationPainter
