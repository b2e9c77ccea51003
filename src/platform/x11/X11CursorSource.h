#pragma once

#include "platform/x11/X11Display.h"

#include <QImage>
#include <QPoint>

#include <memory>

// The pointer's picture and position through XFixes, read once per frame.
// The picture is converted only when the server's cursor serial changes.
class X11CursorSource {
public:
    explicit X11CursorSource(std::shared_ptr<X11Display> display) : m_display(std::move(display)) {}

    // Reads the current cursor; false when XFixes is missing or the server
    // refused. Afterwards image() and topLeft() (root coordinates of the
    // image's top-left pixel: position minus hot spot) describe it.
    bool update();
    const QImage &image() const { return m_image; }
    QPoint topLeft() const { return m_topLeft; }

private:
    std::shared_ptr<X11Display> m_display;
    QImage m_image;
    quint32 m_serial = 0;
    QPoint m_topLeft;
};
