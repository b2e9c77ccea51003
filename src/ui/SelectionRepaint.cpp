/*
 * Works out the region to repaint between two selection rectangles, and separately faults in a
 * window's backing image before it is painted.
 */
#include "ui/SelectionRepaint.h"

#include <QBackingStore>
#include <QImage>

#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace SelectionRepaint {

namespace {

QRegion edgeBand(const QRect &rect, int edge) {
    if (rect.isEmpty()) return {};
    const QRect inner = rect.adjusted(edge, edge, -edge, -edge);
    // With an edge of 2 the band is 4 pixels wide; a rectangle too small to have an inner part is
    // covered whole.
    QRegion band(rect.adjusted(-edge, -edge, edge, edge));
    if (!inner.isEmpty()) band -= QRegion(inner);
    return band;
}

}  // namespace

QRegion changed(const QRect &before, const QRect &after, int edge) {
    if (before == after) return {};
    const QRegion sides = QRegion(before.isEmpty() ? QRect() : before).xored(after.isEmpty() ? QRect() : after);
    return sides | edgeBand(before, edge) | edgeBand(after, edge);
}

void mapForWriting(QBackingStore *store) {
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return;
    auto *image = static_cast<QImage *>(device);
    if (image->isNull()) return;
    const auto pageMask = ~uintptr_t(4095);
    // madvise() refuses a start that is off a page boundary, so it is rounded down. constBits()
    // doesn't detach, so these are the store's own pixels.
    const uintptr_t begin = uintptr_t(image->constBits()) & pageMask;
    const uintptr_t end = uintptr_t(image->constBits()) + uintptr_t(image->sizeInBytes());
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace SelectionRepaint
