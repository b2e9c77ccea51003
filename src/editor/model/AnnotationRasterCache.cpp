#include "editor/model/AnnotationRasterCache.h"

#include "editor/model/CanvasGeometry.h"
#include "editor/model/StyleLimits.h"
#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QThreadPool>

#include <cmath>
#include <new>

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

// Shadows are blurred one at a time on a thread of their own: a zoom starts
// dozens of them at once, and as many threads would take the cores the
// window's own thread needs to answer meanwhile.
QThreadPool *shadowPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(10000);
        return true;
    }();
    Q_UNUSED(configured);
    return &pool;
}

// Whether the annotation casts a shadow that shows (AnnotationPainter::draw
// blurs exactly these).
bool castsShadow(const Annotation &a) {
    return a.style.shadow &&
           StyleLimits::unitComponent(a.style.shadow->color.a) * clampFinite(a.style.shadow->opacity, 0.0, 1.0, 1.0) >
               0;
}

}  // namespace

// One annotation's layers rendered on a worker for one transform.
struct AnnotationRasterCache::ShadowJob {
    Annotation annotation;
    QTransform transform;
    int dpiX = 0;
    int dpiY = 0;
    QSizeF imageSize;
    QRectF area;
    std::atomic<bool> cancelled{false};
    std::optional<AnnotationPainter::Layers> layers;  // written by the worker before it posts
};

AnnotationRasterCache::AnnotationRasterCache(qint64 budgetBytes)
    : m_budget(budgetBytes), m_self(std::make_shared<AnnotationRasterCache *>(this)) {}

AnnotationRasterCache::~AnnotationRasterCache() {
    clear();
}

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
        // A shadow is the exception when the annotation itself is unchanged
        // (the first paint, or one at another zoom): it is kept at once,
        // rendered here when cheap and on a worker otherwise, its images of
        // the other zoom standing in meanwhile.
        const bool unchanged = it == m_entries.end() || (it->annotation == a && it->dpiX == dpiX && it->dpiY == dpiY &&
                                                         it->imageSize == context.imageSize);
        const bool shadow = castsShadow(a) && unchanged;
        std::optional<AnnotationPainter::Layers> standIn;
        QTransform standInTransform;
        if (it != m_entries.end()) {
            if (shadow && it->layers) {
                standIn = it->layers;  // shares the pixels
                standInTransform = it->transform;
            } else if (shadow && it->standIn) {
                standIn = it->standIn;
                standInTransform = it->standInTransform;
            }
            dropLayers(*it);
            dropJob(*it);
            m_entries.erase(it);
        }
        it = m_entries.insert(
            a.id, Entry{a, transform, dpiX, dpiY, context.imageSize, std::nullopt, m_paint, {}, {}, {}, {}, false});
        if (!shadow) {
            AnnotationPainter::draw(painter, a, context);
            return;
        }
        it->standIn = std::move(standIn);
        it->standInTransform = standInTransform;
        if (renderShadowElsewhere(painter, *it, context, device)) return;
    } else if (same && it->job) {
        // Still being rendered on a worker.
        renderShadowElsewhere(painter, *it, context, device);
        return;
    }
    dropJob(*it);

    // Made for this transform from now on; a moving annotation is kept from
    // its first step on, as the steps after it only move it.
    it->annotation = a;
    it->transform = transform;
    it->paint = m_paint;
    it->standIn.reset();
    const QRectF area = CanvasGeometry::reachedBounds(a, context.imageSize);
    const QRectF deviceArea = transform.mapRect(area);
    const double pixels = deviceArea.width() * deviceArea.height() * (a.style.shadow ? 2 : 1);
    const bool keep = pixels <= kMaxEntryPixels && pixels * 4 <= m_budget / 4 && makeRoom(qint64(pixels * 4));
    if (castsShadow(a)) m_shadowPixels += deviceArea.width() * deviceArea.height();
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

bool AnnotationRasterCache::renderShadowElsewhere(QPainter &painter, Entry &entry,
                                                  const AnnotationPainter::Context &context,
                                                  const QPaintDevice *device) {
    const Annotation &a = entry.annotation;
    if (!entry.job) {
        if (entry.renderHere) return false;
        const QRectF area = CanvasGeometry::reachedBounds(a, context.imageSize);
        const QRectF deviceArea = entry.transform.mapRect(area);
        const double pixels = deviceArea.width() * deviceArea.height();
        // Cheap enough while this paint has room for it; too large to keep
        // at all is drawn directly (its visible part) as before.
        if (pixels <= double(kDirectShadowPixels) && m_shadowPixels + pixels <= double(kDirectShadowPixelsPerPaint))
            return false;
        if (pixels * 2 > double(kMaxEntryPixels) || pixels * 2 * 4 > double(m_budget / 4)) return false;
        auto job = std::make_shared<ShadowJob>();
        job->annotation = a;
        job->transform = entry.transform;
        job->dpiX = device ? device->logicalDpiX() : 72;
        job->dpiY = device ? device->logicalDpiY() : 72;
        job->imageSize = context.imageSize;
        job->area = area;
        entry.job = job;
        ++m_pending;
        const std::weak_ptr<AnnotationRasterCache *> cache = m_self;
        auto work = [job, cache] {
            if (!job->cancelled) {
                // A device of the painter's DPI, so text has the same size.
                QImage target(1, 1, QImage::Format_ARGB32_Premultiplied);
                target.setDotsPerMeterX(qRound(job->dpiX / 0.0254));
                target.setDotsPerMeterY(qRound(job->dpiY / 0.0254));
                const AnnotationPainter::Context context{job->imageSize, nullptr, false, job->area, nullptr};
                try {
                    job->layers =
                        AnnotationPainter::renderLayers(job->annotation, context, job->transform, &target, job->area);
                } catch (const std::bad_alloc &) {
                    job->layers.reset();
                }
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [job, cache] {
                    if (const auto self = cache.lock(); self && *self) (*self)->adopt(job);
                },
                Qt::QueuedConnection);
        };
        if (m_runner) {
            m_runner(std::move(work));
        } else {
            WorkerPool::start(std::move(work), shadowPool());
        }
    }
    // The stand-in: the shadow of another zoom scaled, under the body.
    if (entry.standIn && !entry.standIn->shadow.isNull()) {
        bool invertible = false;
        const QTransform toImage = entry.standInTransform.inverted(&invertible);
        if (invertible) {
            painter.save();
            painter.setWorldTransform(toImage * painter.worldTransform());
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QPointF(entry.standIn->origin) + entry.standIn->shadowOffset, entry.standIn->shadow);
            painter.restore();
        }
    }
    AnnotationPainter::drawBody(painter, a, context);
    return true;
}

void AnnotationRasterCache::adopt(const std::shared_ptr<ShadowJob> &job) {
    const auto it = m_entries.find(job->annotation.id);
    // Changed, moved or zoomed again meanwhile: its entry has let it go.
    if (it == m_entries.end() || it->job != job) return;
    it->job.reset();
    --m_pending;
    it->standIn.reset();
    const qint64 bytes = job->layers ? job->layers->bytes() : 0;
    if (!job->layers || !makeRoom(bytes)) {
        it->renderHere = true;  // no memory for it: drawn here from now on, as before
    } else {
        ++m_renders;
        m_bytes += bytes;
        it->layers = std::move(job->layers);
        it->paint = m_paint;
        it->order = m_order.insert(m_order.end(), it->annotation.id);
    }
    if (m_onLayersReady) m_onLayersReady();
}

void AnnotationRasterCache::dropJob(Entry &entry) {
    if (!entry.job) return;
    entry.job->cancelled = true;
    entry.job.reset();
    --m_pending;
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

void AnnotationRasterCache::zoomChanged() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (castsShadow(it->annotation) && (it->layers || it->standIn)) {
            ++it;
            continue;
        }
        dropLayers(*it);
        dropJob(*it);
        it = m_entries.erase(it);
    }
}

void AnnotationRasterCache::clear() {
    for (Entry &entry : m_entries) dropJob(entry);
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}
