#pragma once

#include <QImage>
#include <QPoint>

// Draws a pointer image into a grabbed picture. `cursor` holds
// premultiplied ARGB pixels (QImage::Format_ARGB32_Premultiplied, as the
// X server hands them out); `topLeft` is where its top-left pixel lands in
// `target`'s pixel coordinates (the pointer position minus the hot spot,
// minus the grab's origin). Parts outside `target` are clipped. `target`
// must be Format_RGB32 or Format_ARGB32_Premultiplied and is changed in
// place, even when it shares memory with a grab.
namespace CursorOverlay {

void draw(QImage &target, const QImage &cursor, const QPoint &topLeft);

}  // namespace CursorOverlay
