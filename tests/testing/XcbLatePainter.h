#pragma once

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <poll.h>

// Another program's window, as a browser's is: a managed top-level window
// whose background the server paints grey at once, and whose content (a
// pattern of coloured blocks) the program draws itself only when told of
// an exposure, and only `delayMs` later (a browser's GPU process takes
// about that). With a negative delay it never draws again after its first
// paint. It runs on a thread and a connection of its own, so it draws
// while the thread under test waits.
class XcbLatePainter {
public:
    static constexpr quint32 kBackground = 0xf6f5f4;

    XcbLatePainter(const QRect &geometry, int delayMs) : m_delayMs(delayMs) {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const quint32 values[] = {kBackground, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, qint16(geometry.x()),
                          qint16(geometry.y()), quint16(geometry.width()), quint16(geometry.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        const QByteArray title("Late Painter");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            quint32(title.size()), title.constData());
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr);
        m_size = geometry.size();
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
        m_thread = std::thread([this] { run(); });
    }
    ~XcbLatePainter() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        xcb_disconnect(m_connection);
    }
    XcbLatePainter(const XcbLatePainter &) = delete;
    XcbLatePainter &operator=(const XcbLatePainter &) = delete;

    xcb_window_t window() const { return m_window; }
    // How many times it has drawn.
    int paints() const { return m_paints; }

    // The colour it draws at `local` (window coordinates).
    static quint32 patternAt(int x, int y) {
        const int bx = x / kBlock;
        const int by = y / kBlock;
        return 0x204080u + quint32((bx * 37 + by * 91) % 160) * 0x010000u + quint32((bx * 13) % 120) * 0x000100u +
               quint32((by * 29) % 100);
    }
    // Pixels of `picture` (one per point, its top left at `pictureOrigin` on
    // the screen) inside `area` (screen coordinates) that differ from what
    // this window draws, with the window's place on the screen `origin`.
    static int mismatches(const QImage &picture, const QPoint &pictureOrigin, const QRect &area, const QPoint &origin) {
        const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QPoint at = QPoint(x, y) - pictureOrigin;
                if (!pixels.rect().contains(at)) continue;
                count += (pixels.pixel(at) & 0xffffff) != patternAt(x - origin.x(), y - origin.y());
            }
        }
        return count;
    }

private:
    static constexpr int kBlock = 40;

    void paint(const QRect &area) {
        const QRect inside = area.intersected(QRect(QPoint(), m_size));
        for (int by = inside.top() / kBlock; by <= inside.bottom() / kBlock; ++by) {
            for (int bx = inside.left() / kBlock; bx <= inside.right() / kBlock; ++bx) {
                const QRect block = QRect(bx * kBlock, by * kBlock, kBlock, kBlock).intersected(inside);
                const quint32 colour = patternAt(block.x(), block.y());
                xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &colour);
                const xcb_rectangle_t rect{qint16(block.x()), qint16(block.y()), quint16(block.width()),
                                           quint16(block.height())};
                xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &rect);
            }
        }
        xcb_flush(m_connection);
        ++m_paints;
    }

    void run() {
        QRegion exposed;
        QElapsedTimer due;
        bool first = true;
        while (!m_stop && !xcb_connection_has_error(m_connection)) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_EXPOSE) {
                    const auto *expose = reinterpret_cast<xcb_expose_event_t *>(event);
                    if (exposed.isEmpty()) due.start();
                    exposed += QRect(expose->x, expose->y, expose->width, expose->height);
                }
                std::free(event);
            }
            // The first exposure (the window mapped) is drawn at once.
            if (!exposed.isEmpty() && (first || (m_delayMs >= 0 && due.elapsed() >= m_delayMs))) {
                for (const QRect &rect : exposed) paint(rect);
                exposed = QRegion();
                first = false;
            } else if (!exposed.isEmpty() && m_delayMs < 0) {
                exposed = QRegion();
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, 2);
        }
    }

    const int m_delayMs;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    uint32_t m_gc = 0;
    QSize m_size;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_paints{0};
};
