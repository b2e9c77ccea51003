#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/x11/X11Display.h"

#include <QImage>

#include <xcb/shm.h>

#include <memory>

// Reads rectangles of a drawable into memory shared with the X server
// (MIT-SHM), so a full-screen grab costs the server one copy and no socket
// transfer; without the extension (a remote display) it falls back to
// xcb_get_image. The segment grows to the largest grab asked and is reused.
class X11SharedImage {
public:
    // `allowSharedMemory` false forces the xcb_get_image path (tests).
    X11SharedImage(std::shared_ptr<X11Display> display, bool allowSharedMemory = true);
    ~X11SharedImage();

    X11SharedImage(const X11SharedImage &) = delete;
    X11SharedImage &operator=(const X11SharedImage &) = delete;

    // Reads `rect` of `drawable` (Z-pixmap, 32 bits per pixel). The image
    // shares this object's memory until the next read. `format` is the
    // QImage format to label the pixels with. Null on failure (see error()).
    QImage read(xcb_drawable_t drawable, const QRect &rect, QImage::Format format);

    // Has the server write `rect` of `drawable` into a segment of that size
    // once, in strips, without waiting for it. The server's first write into
    // fresh shared pages costs it a page fault per 4 KiB (hundreds of
    // milliseconds for a 4K desktop on a busy virtual machine); a later
    // read() of the same size skips that. This side maps none of the pages,
    // so they count in no memory of this process until a read uses them.
    // Strips let the server serve other clients in between.
    void prefault(xcb_drawable_t drawable, const QRect &rect);
    // Copies `source` (in pixels of the last image read) from the segment
    // to the top left of `window` on the server's side; `depth` is the
    // window's. False without a shared image read, or when the server
    // refuses.
    bool putInto(xcb_window_t window, const QRect &source, quint8 depth);

    const GrabError &error() const { return m_error; }
    bool usesSharedMemory() const { return m_useShm; }

private:
    bool ensureSegment(size_t bytes);
    void releaseSegment();
    QImage readShared(xcb_drawable_t drawable, const QRect &rect, QImage::Format format);
    QImage readCopied(xcb_drawable_t drawable, const QRect &rect, QImage::Format format);

    std::shared_ptr<X11Display> m_display;
    bool m_useShm = false;
    xcb_shm_seg_t m_segment = 0;
    int m_shmId = -1;
    uchar *m_memory = nullptr;
    size_t m_capacity = 0;
    // The size of the last image read into the segment (empty: none).
    QSize m_sharedSize;
    // No image has been read into the segment since it was made.
    bool m_freshSegment = false;
    // The last xcb_get_image reply, kept while its pixels are in use.
    std::unique_ptr<xcb_get_image_reply_t, void (*)(void *)> m_reply{nullptr, nullptr};
    GrabError m_error;
};
