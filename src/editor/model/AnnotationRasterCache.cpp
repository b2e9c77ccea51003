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

}  // namespace

void AnnotationRasterCache::draw(QPainter &painter, const Annotation &a, const AnnotationPainter::Context &context) {
    if (AnnotationKinds::isRedaction(a.kind)) {
        AnnotationPainter::draw(painter, a, context);
        return;
    }
    const QTransform transform = painter.deviceTransform();
    const QPaintDevice *device = painter.device();
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;

    const auto it = m_entries.find(a.id);
    const std::optional<QPoint> shift =
        it != m_entries.end() ? wholePixelShift(it->transform, transform) : std::nullopt;
    const bool same =
        shift && it->dpiX == dpiX && it->dpiY == dpiY && it->imageSize == context.imageSize && it->annotation == a;
    if (same && it->layers) {
        it->used = ++m_clock;
        AnnotationPainter::drawLayers(painter, *it->layers, *shift);
        return;
    }
    if (!same) {
        // Seen for the first time like this (new, changed or moving): drawn
        // directly, and kept as an image only if it comes back unchanged.
        if (it != m_entries.end()) {
            m_bytes -= it->layers ? it->layers->bytes() : 0;
            m_entries.erase(it);
        }
        m_entries.insert(a.id, Entry{a, transform, dpiX, dpiY, context.imageSize, std::nullopt, ++m_clock});
        AnnotationPainter::draw(painter, a, context);
        return;
    }

    // Made for this transform from now on.
    it->transform = transform;
    const QRectF area = CanvasGeometry::reachedBounds(a, context.imageSize);
    const QRectF deviceArea = transform.mapRect(area);
    const double pixels = deviceArea.width() * deviceArea.height() * (a.style.shadow ? 2 : 1);
    auto layers = pixels <= kMaxEntryPixels && pixels * 4 <= m_budget / 4
                      ? AnnotationPainter::renderLayers(a, context, transform, device, area)
                      : std::nullopt;
    it->used = ++m_clock;
    if (!layers) {
        AnnotationPainter::draw(painter, a, context);  // too large to keep, or no memory
        return;
    }
    ++m_renders;
    AnnotationPainter::drawLayers(painter, *layers);
    m_bytes += layers->bytes();
    it->layers = std::move(layers);
    evictBeyondBudget(a.id);
}

void AnnotationRasterCache::evictBeyondBudget(const QUuid &keep) {
    while (m_bytes > m_budget && m_entries.size() > 1) {
        auto oldest = m_entries.end();
        for (auto e = m_entries.begin(); e != m_entries.end(); ++e) {
            if (e.key() != keep && (oldest == m_entries.end() || e->used < oldest->used)) oldest = e;
        }
        if (oldest == m_entries.end()) return;
        m_bytes -= oldest->layers ? oldest->layers->bytes() : 0;
        m_entries.erase(oldest);
    }
}

void AnnotationRasterCache::clear() {
    m_entries.clear();
    m_bytes = 0;
}
