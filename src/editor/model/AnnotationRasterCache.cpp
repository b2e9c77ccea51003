#include "editor/model/AnnotationRasterCache.h"

#include "editor/model/CanvasGeometry.h"

#include <QPaintDevice>
#include <QPainter>

void AnnotationRasterCache::draw(QPainter &painter, const Annotation &a, const AnnotationPainter::Context &context) {
    if (AnnotationKinds::isRedaction(a.kind)) {
        AnnotationPainter::draw(painter, a, context);
        return;
    }
    const QTransform transform = painter.deviceTransform();
    const QPaintDevice *device = painter.device();
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;

    const auto it = m_entries.find(a.id);
    const bool same = it != m_entries.end() && it->transform == transform && it->dpiX == dpiX && it->dpiY == dpiY &&
                      it->imageSize == context.imageSize && it->annotation == a;
    if (same && it->layers) {
        it->used = ++m_clock;
        AnnotationPainter::drawLayers(painter, *it->layers);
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

    const QRectF area = CanvasGeometry::reachedBounds(a, context.imageSize);
    const QRectF deviceArea = transform.mapRect(area);
    const double pixels = deviceArea.width() * deviceArea.height() * (a.shadow ? 2 : 1);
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
