#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/AnnotationPainter.h"

#include <QHash>
#include <QTransform>
#include <QUuid>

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
// images already), and so is an annotation too large to keep. The least
// recently drawn images go once the cache holds more than its budget.
class AnnotationRasterCache {
public:
    static constexpr qint64 kDefaultBudget = qint64(192) << 20;
    static constexpr qint64 kMaxEntryPixels = qint64(4096) * 4096;

    explicit AnnotationRasterCache(qint64 budgetBytes = kDefaultBudget) : m_budget(budgetBytes) {}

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
        quint64 used = 0;
    };

    void evictBeyondBudget(const QUuid &keep);

    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_clock = 0;
    int m_renders = 0;
    QHash<QUuid, Entry> m_entries;
};
