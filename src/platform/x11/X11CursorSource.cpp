/*
 * Fetches the cursor on each update, always refreshing the position but rebuilding the picture
 * only when its serial or size differs.
 */
#include "platform/x11/X11CursorSource.h"

#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

bool X11CursorSource::update() {
    if (!m_display->hasXFixes()) return false;
    xcb_connection_t *c = m_display->connection();
    xcb_xfixes_get_cursor_image_reply_t *reply =
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
    if (!reply) return false;
    // With the pointer at (100, 50) and a hot spot of (4, 3), the image starts at (96, 47).
    m_topLeft = QPoint(reply->x - reply->xhot, reply->y - reply->yhot);
    if (m_image.isNull() || reply->cursor_serial != m_serial || m_image.width() != reply->width ||
        m_image.height() != reply->height) {
        m_serial = reply->cursor_serial;
        m_image = QImage(reply->width, reply->height, QImage::Format_ARGB32_Premultiplied);
        const quint32 *pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
        const int length = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
        // A reply with too few pixels would be read past its end. The null image left here makes
        // the next update try again.
        if (m_image.isNull() || length < reply->width * reply->height) {
            m_image = QImage();
        } else {
            for (int y = 0; y < reply->height; ++y) {
                std::memcpy(m_image.scanLine(y), pixels + y * reply->width, size_t(reply->width) * 4);
            }
        }
    }
    std::free(reply);
    return !m_image.isNull();
}
