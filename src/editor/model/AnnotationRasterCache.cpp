#include "editor/model/AnnotationRasterCache.h"

#include "editor/model/CanvasGeometry.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// How many whole device pixels `to` maps everything further than `from`
// does, when that is all they differ by; none otherwise. A canvas scrolled or
// placed elsewhere in its window keeps its images this way.
std::optional<QPoint> wholePixelShift(const QTransform &from, const QTransform &to) {
    if (from.m11() != to.m11() || from.m12() != to.m12() || from.m21() != to.m21() || from.m22() != to.m22() ||
        from.m13() != to.m13() || from.m23() != to.m23() || from.m33() != to.m33()) {
        return std::nullopt;
    }
    const double dx = to.dx() - from.dx(), dy = to.dy() - from.dy();
    const double rx = std::round(dx), ry = std::round(dy);
    constexpr double kTolerance = 1e-6;
    if (std::abs(dx - rx) > kTolerance || std::abs(dy - ry) > kTolerance) return std::nullopt;
    if (std::abs(rx) > 1 << 24 || std::abs(ry) > 1 << 24) return std::nullopt;
    return QPoint(int(rx), int(ry));
}

// How far `to` lies from `from` when it is `from` moved: every field equal
// but the geometry, all of it shifted by one offset (image points). None
// otherwise, and for a spotlight, whose dimming covers the whole image
// wherever its hole is.
std::optional<QPointF> movedBy(const Annotation &from, const Annotation &to) {
    if (to.kind == AnnotationKind::spotlight || from.id != to.id || from.kind != to.kind ||
        from.points.size() != to.points.size() || !(from.style == to.style) || from.text != to.text ||
        from.number != to.number) {
        return std::nullopt;
    }
    const QPointF offset = to.start - from.start;
    constexpr double kTolerance = 1e-7;
    auto shifted = [&offset](const QPointF &a, const QPointF &b) {
        const QPointF d = b - a - offset;
        return std::abs(d.x()) <= kTolerance && std::abs(d.y()) <= kTolerance;
    };
    if (!shifted(from.end, to.end)) return std::nullopt;
    for (qsizetype i = 0; i < to.points.size(); ++i) {
        if (!shifted(from.points[i], to.points[i])) return std::nullopt;
    }
    return offset;
}

// The whole device pixels an offset of `offset` image points comes to under
// `transform`; none when it is not whole.
std::optional<QPoint> wholeDeviceOffset(const QTransform &transform, const QPointF &offset) {
    const QPointF d = transform.map(offset) - transform.map(QPointF(0, 0));
    const double rx = std::round(d.x()), ry = std::round(d.y());
    constexpr double kTolerance = 1e-6;
    if (std::abs(d.x() - rx) > kTolerance || std::abs(d.y() - ry) > kTolerance) return std::nullopt;
    if (std::abs(rx) > 1 << 24 || std::abs(ry) > 1 << 24) return std::nullopt;
    return QPoint(int(rx), int(ry));
}

}  // namespace

void AnnotationRasterCache::draw(QPainter &painter, const Annotation &a, const AnnotationPainter::Context &context) {
    if (AnnotationKinds::isRedaction(a.kind)) {
        AnnotationPainter::draw(painter, a, context);
        return;
    }
    const QTransform transform = painter.deviceTransform();
    const QPaintDevice *device = painter.device();
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;

    auto it = m_entries.find(a.id);
    const std::optional<QPoint> shift =
        it != m_entries.end() ? wholePixelShift(it->transform, transform) : std::nullopt;
    const bool same =
        shift && it->dpiX == dpiX && it->dpiY == dpiY && it->imageSize == context.imageSize && it->annotation == a;
    if (same && it->layers) {
        touch(*it);
        AnnotationPainter::drawLayers(painter, *it->layers, *shift);
        return;
    }
    // Moved by whole device pixels (dragged, or nudged with the arrow keys):
    // its images are the same at the new place. A shape with a shadow would
    // otherwise blur its whole area again on every step of a drag.
    const bool sameDevice = shift && it->dpiX == dpiX && it->dpiY == dpiY && it->imageSize == context.imageSize;
    std::optional<QPoint> moved;
    if (!same && sameDevice) {
        if (const auto offset = movedBy(it->annotation, a)) moved = wholeDeviceOffset(transform, *offset);
    }
    if (moved && it->layers) {
        it->annotation = a;
        it->layers->origin += *moved;
        touch(*it);
        AnnotationPainter::drawLayers(painter, *it->layers, *shift);
        return;
    }
    if (!same && !moved) {
        // Seen for the first time like this (new, changed or moving): drawn
        // directly, and kept as an image only if it comes back unchanged.
        if (it != m_entries.end()) {
            dropLayers(*it);
            m_entries.erase(it);
        }
        m_entries.insert(a.id, Entry{a, transform, dpiX, dpiY, context.imageSize, std::nullopt, m_paint, {}});
        AnnotationPainter::draw(painter, a, context);
        return;
    }

    // Made for this transform from now on; a moving annotation is kept from
    // its first step on, as the steps after it only move it.
    it->annotation = a;
    it->transform = transform;
    it->paint = m_paint;
    const QRectF area = CanvasGeometry::reachedBounds(a, context.imageSize);
    const QRectF deviceArea = transform.mapRect(area);
    const double pixels = deviceArea.width() * deviceArea.height() * (a.style.shadow ? 2 : 1);
    const bool keep = pixels <= kMaxEntryPixels && pixels * 4 <= m_budget / 4 && makeRoom(qint64(pixels * 4));
    auto layers = keep ? AnnotationPainter::renderLayers(a, context, transform, device, area) : std::nullopt;
    if (!layers) {
        AnnotationPainter::draw(painter, a, context);  // too large to keep, no room, or no memory
        return;
    }
    ++m_renders;
    AnnotationPainter::drawLayers(painter, *layers);
    m_bytes += layers->bytes();
    it->layers = std::move(layers);
    it->order = m_order.insert(m_order.end(), a.id);
}

void AnnotationRasterCache::touch(Entry &entry) {
    entry.paint = m_paint;
    m_order.splice(m_order.end(), m_order, entry.order);
}

void AnnotationRasterCache::dropLayers(Entry &entry) {
    if (!entry.layers) return;
    m_bytes -= entry.layers->bytes();
    entry.layers.reset();
    m_order.erase(entry.order);
}

bool AnnotationRasterCache::makeRoom(qint64 more) {
    while (m_bytes + more > m_budget && !m_order.empty()) {
        const auto oldest = m_entries.find(m_order.front());
        // Drawn in this paint already: all the others are too.
        if (oldest->paint == m_paint) return false;
        dropLayers(*oldest);
    }
    return m_bytes + more <= m_budget;
}

void AnnotationRasterCache::clear() {
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}
