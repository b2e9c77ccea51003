#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/AnnotationPainter.h"

#include <QHash>
#include <QTransform>
#include <QUuid>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QPainter;

// Annotations drawn once into images of their own, in device pixels, and
// composited on later paints for as long as neither the annotation nor the
// painter's transform changes. A repaint of many annotations then costs a
// copy of each instead of stroking, filling, laying out text and blurring
// shadows again; dragging one annotation renders only that one.
//
// Images are in device pixels; a transform that moves them by whole device
// pixels (the canvas scrolled, or placed elsewhere in its window) reuses them
// at their new place. An annotation is drawn directly the first time it is
// seen with a given value and transform, and kept as an image from the second time on: one
// being dragged or typed changes every time and is never copied needlessly.
// Blur and pixelate annotations are always drawn directly (their patches are
// images already), and so is an annotation too large to keep.
//
// Images are kept in the order they were last drawn, and the least recently
// drawn go once the cache holds more than its budget: a paint costs in
// proportion to what it draws, however many images are kept. Images drawn in
// the current paint are never evicted for another of the same paint: when
// what one paint shows does not fit the budget, the rest of it is drawn
// directly rather than rendering every image again on every paint.
//
// Blurring a shadow is the slow part (hundreds of milliseconds for a large
// shape at a high zoom). When the annotation is unchanged but not yet kept at
// this transform (the first paint, or one after a zoom), its layers are kept
// at once: rendered here when the shadow covers at most kDirectShadowPixels
// device pixels and this paint rendered at most kDirectShadowPixelsPerPaint
// of them so far, else on a worker thread, one at a time. Meanwhile the paint shows its body over
// its shadow from another zoom, scaled, when it has one; `onLayersReady` runs
// once the layers are kept, for a repaint.
class AnnotationRasterCache {
public:
    static constexpr qint64 kDefaultBudget = qint64(192) << 20;
    static constexpr qint64 kMaxEntryPixels = qint64(4096) * 4096;
    static constexpr qint64 kDirectShadowPixels = qint64(512) * 512;
    static constexpr qint64 kDirectShadowPixelsPerPaint = qint64(512) * 1024;

    // Runs a job on another thread.
    using Runner = std::function<void(std::function<void()>)>;

    explicit AnnotationRasterCache(qint64 budgetBytes = kDefaultBudget);
    ~AnnotationRasterCache();
    AnnotationRasterCache(const AnnotationRasterCache &) = delete;
    AnnotationRasterCache &operator=(const AnnotationRasterCache &) = delete;

    // Where shadows are rendered (one worker thread unless set) and who is
    // told when they are ready (main thread).
    void setRunner(Runner runner) { m_runner = std::move(runner); }
    void setOnLayersReady(std::function<void()> ready) { m_onLayersReady = std::move(ready); }
    // How many shadowed annotations are being rendered on workers.
    int shadowsPending() const { return m_pending; }

    // Marks the start of a paint of the canvas.
    void beginPaint() {
        ++m_paint;
        m_shadowPixels = 0;
    }
    void draw(QPainter &painter, const Annotation &annotation, const AnnotationPainter::Context &context);

    void clear();
    // The canvas is drawn at another zoom from now on: the images of the old
    // one go, but for shadows', which stand in while theirs are blurred again.
    void zoomChanged();
    qsizetype size() const { return m_entries.size(); }
    qint64 bytes() const { return m_bytes; }
    // How many annotations were drawn into new images so far.
    int renders() const { return m_renders; }

private:
    struct ShadowJob;
    struct Entry {
        Annotation annotation;
        QTransform transform;
        int dpiX = 0;
        int dpiY = 0;
        QSizeF imageSize;
        std::optional<AnnotationPainter::Layers> layers;  // none until it is drawn a second time
        quint64 paint = 0;                                // the paint that last drew it
        std::list<QUuid>::iterator order;                 // its place in m_order, while it has layers
        // Rendered on a worker for `transform`; meanwhile the layers of
        // another transform (`standInTransform`) stand in for its shadow.
        std::shared_ptr<ShadowJob> job;
        std::optional<AnnotationPainter::Layers> standIn;
        QTransform standInTransform;
        bool renderHere = false;  // its worker's layers found no room: drawn on this thread
    };

    void dropLayers(Entry &entry);
    void dropJob(Entry &entry);
    // True when it drew a stand-in for the shadow rendered on a worker.
    bool renderShadowElsewhere(QPainter &painter, Entry &entry, const AnnotationPainter::Context &context,
                               const QPaintDevice *device);
    void adopt(const std::shared_ptr<ShadowJob> &job);
    void touch(Entry &entry);
    // Evicts the least recently drawn images of earlier paints until `more`
    // bytes fit the budget; false when they don't.
    bool makeRoom(qint64 more);

    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_paint = 0;
    int m_renders = 0;
    double m_shadowPixels = 0;  // of shadows rendered here in this paint
    int m_pending = 0;
    Runner m_runner;
    std::function<void()> m_onLayersReady;
    // Jobs find the cache through it, and not once the cache is gone.
    std::shared_ptr<AnnotationRasterCache *> m_self;
    QHash<QUuid, Entry> m_entries;
    std::list<QUuid> m_order;  // the ids of entries with layers, least recently drawn first
};
