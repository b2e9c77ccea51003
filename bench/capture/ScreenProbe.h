#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>

#include <xcb/xcb.h>

#include <cstdlib>

// Reads one screen pixel from a connection of its own: what other programs see.
class ScreenProbe {
public:
    ScreenProbe() : m_c(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~ScreenProbe() { xcb_disconnect(m_c); }
    quint32 pixel(const QPoint &at) {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
            nullptr);
        quint32 value = 0;
        if (reply && xcb_get_image_data_length(reply) >= 4) {
            value = *reinterpret_cast<const quint32 *>(xcb_get_image_data(reply)) & 0xffffff;
        }
        std::free(reply);
        return value;
    }
    // Waits (running the event loop) until the pixel differs from `before`.
    bool waitChange(const QPoint &at, quint32 before, int timeoutMs = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents();
            if (pixel(at) != before) return true;
        }
        return false;
    }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_root;
};

// Whether `now` is `before` dimmed: every channel clearly darker, as under
// a selection overlay (a window opening there would not darken all three).
inline bool dimmedFrom(quint32 before, quint32 now) {
    for (int shift : {0, 8, 16}) {
        const int b = int((before >> shift) & 255), n = int((now >> shift) & 255);
        if (!(n < b - b / 10 || (b < 20 && n <= b))) return false;
    }
    return now != before;
}
