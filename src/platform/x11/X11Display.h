#pragma once

#include "platform/ScreenGrabber.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <memory>

// One connection to the X server for grabbing, with what the grabbers need
// to know of it: the root window, whether its pixels are 32-bit true colour
// in the byte order QImage::Format_RGB32 reads, and which extensions are
// there. libxcb connections may be used from any thread.
class X11Display {
public:
    // `displayName` empty: $DISPLAY. Check error() afterwards.
    static std::shared_ptr<X11Display> open(const QByteArray &displayName = {});
    // A display that cannot be used, for `error`.
    static std::shared_ptr<X11Display> failed(GrabError error);
    ~X11Display();

    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    int screenNumber() const { return m_screenNumber; }
    QRect rootRect() const { return m_rootRect; }
    // Non-ok when the display cannot be used at all.
    const GrabError &error() const { return m_error; }

    bool hasSharedMemory() const { return m_hasShm; }
    bool hasXFixes() const { return m_hasXFixes; }
    bool hasComposite() const { return m_hasComposite; }
    bool hasRandr15() const { return m_hasRandr15; }

    // Whether a drawable of `depth` reads as 32 bits per pixel with red,
    // green and blue in the low three bytes (little-endian B, G, R, X).
    bool depthIsReadable(quint8 depth) const;

    // The server's error for a checked request as a GrabError; `what` names
    // the step for the log.
    static GrabError fromXError(const xcb_generic_error_t *error, const char *what);

private:
    X11Display() = default;
    void queryExtensions();

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_screenNumber = 0;
    QRect m_rootRect;
    GrabError m_error;
    bool m_hasShm = false;
    bool m_hasXFixes = false;
    bool m_hasComposite = false;
    bool m_hasRandr15 = false;
    bool m_lsbFirst = true;
    xcb_visualtype_t m_rootVisual{};
};
