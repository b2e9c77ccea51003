#pragma once

#include <QRect>
#include <QRegion>

class QBackingStore;

// What a selection overlay repaints when its rectangle moves: the overlay
// shows a frozen picture, dimmed outside the rectangle and as it is (or
// evenly tinted) inside, with marks along the rectangle's edges. Between two
// rectangles only the pixels that changed side and the bands along both
// rectangles' edges differ; the inside of both, which may be most of the
// screen, stays as it is.
namespace SelectionRepaint {

// The area that differs between a rectangle `before` and `after`, with
// `edge` pixels either side of each edge for the marks drawn there.
// Empty rectangles stand for no selection.
QRegion changed(const QRect &before, const QRect &after, int edge);

// Maps the pages of a window's pixel memory for writing in one call. The
// first paint of a new window writes every pixel into fresh memory (33 MB
// for a 4K monitor): a fault per 4 KiB page costs far more than this, on a
// busy or virtual machine over a hundred milliseconds. Older kernels refuse
// the advice and the pages fault in as before.
void mapForWriting(QBackingStore *store);

}  // namespace SelectionRepaint
