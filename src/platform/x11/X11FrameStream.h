#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/x11/X11CursorSource.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11SharedImage.h"

#include <memory>

// Repeated grabs of one area of the root window or of one window. A window
// is read from its off-screen storage through XComposite, so windows above
// it do not show; when no compositor keeps it there, the stream redirects
// it itself (automatic mode, so the screen still shows it) and undoes that
// at the end.
class X11FrameStream : public FrameStream {
public:
    // `sharedMemory` false forces xcb_get_image (tests).
    X11FrameStream(std::shared_ptr<X11Display> display, const GrabTarget &target, bool withCursor,
                   bool sharedMemory = true);
    ~X11FrameStream() override;

    QImage grabFrame() override;
    GrabError lastError() const override { return m_error; }
    // An area stream has the server fill its shared memory once (see
    // X11SharedImage::prefault); nothing for a window.
    void prepare() override;
    bool showLastFrame(quint32 window, const QRect &source, const QList<FrameShade> &shades) override;

    // The area actually read (the target clipped to the screen); for a
    // window, its inner rectangle in root coordinates at the last grab.
    QRect lastSourceRect() const { return m_sourceRect; }

private:
    QImage grabArea();
    QImage grabWindow();
    bool nameWindowPixmap(xcb_pixmap_t pixmap);
    void drawCursor(QImage &image);

    std::shared_ptr<X11Display> m_display;
    GrabTarget m_target;
    bool m_withCursor;
    X11SharedImage m_image;
    X11CursorSource m_cursor;
    bool m_redirected = false;
    QRect m_sourceRect;
    GrabError m_error;
};
