#pragma once

#include "platform/x11/X11Display.h"
#include "platform/x11/X11SharedImage.h"

#include <QRect>

#include <xcb/render.h>

// Puts part of a shared-memory grab into a window that was just shown and
// shades it, all on the X server's side: the server reads pages it wrote
// during the grab and blends on the screen's own memory, so the frozen
// desktop is on screen within milliseconds, while the toolkit's first paint
// of the same window (a fresh 33 MB window buffer at 4K, which the server
// must read page by page) arrives later and draws the same pixels over it.
class X11FrozenFrame {
public:
    X11FrozenFrame(X11Display &display, X11SharedImage &image) : m_display(display), m_image(image) {}

    // `source` in pixels of the image last read; `shades` blended over it
    // in order (each colour's alpha is how much). False when the window is
    // not on screen yet, has another depth than the grab, or the server
    // lacks RENDER: the window then shows only what it paints itself.
    bool show(xcb_window_t window, const QRect &source, const QList<FrameShade> &shades);

    // How long show() waits for a window the toolkit mapped to be viewable.
    static constexpr int kViewableWaitMs = 100;

private:
    bool waitViewable(xcb_window_t window);
    bool hasRender();
    xcb_render_pictformat_t formatOf(xcb_visualid_t visual);
    bool shade(xcb_window_t window, xcb_visualid_t visual, const QRect &bounds, const QList<FrameShade> &shades);

    X11Display &m_display;
    X11SharedImage &m_image;
};
