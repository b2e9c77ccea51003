#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/AnnotationPainter.h"

#include <QHash>
#include <QTransform>
#include <QUuid>

#include <list>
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
class AnnotationRasterCache {
public:
    static constexpr qint64 kDefaultBudget = qint64(192) << 20;
    static constexpr qint64 kMaxEntryPixels = qint64(4096) * 4096;

    explicit AnnotationRasterCache(qint64 budgetBytes = kDefaultBudget) : m_budget(budgetBytes) {}

    // Marks the start of a paint of the canvas.
    void beginPaint() { ++m_paint; }
    void draw(QPainter &painter, const Annotation &annotation, const AnnotationPainter::Context &context);

    void clear();
    qsizetype size() const { return m_entries.size(); }
    qint64 bytes() const { return m_bytes; }
    // How many annotations were drawn into new images so far.
    int renders() const { return m_renders; }

private:
    struct Entry {
        Annotation annotation;
        QTransform transform;
        int dpiX = 0;
        int dpiY = 0;
        QSizeF imageSize;
        std::optional<AnnotationPainter::Layers> layers;  // none until it is drawn a second time
        quint64 paint = 0;                                // the paint that last drew it
        std::list<QUuid>::iterator order;                 // its place in m_order, while it has layers
    };

    void dropLayers(Entry &entry);
    void touch(Entry &entry);
    // Evicts the least recently drawn images of earlier paints until `more`
    // bytes fit the budget; false when they don't.
    bool makeRoom(qint64 more);

    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_paint = 0;
    int m_renders = 0;
    QHash<QUuid, Entry> m_entries;
    std::list<QUuid> m_order;  // the ids of entries with layers, least recently drawn first
};
