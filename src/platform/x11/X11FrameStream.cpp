/*
 * Grabs one frame after another of a screen area or of a single window, through one image reader
 * kept for the stream. grabFrame picks the path: an area is read from the root, a window from the
 * pixmap that holds its contents, even where other windows cover it. Both set m_sourceRect, which
 * drawCursor needs to place the pointer, so the cursor comes last. A null image means failure,
 * with the reason in m_error, which starts each frame from the display's own error.
 */
#include "platform/x11/X11FrameStream.h"

#include "platform/x11/CursorOverlay.h"
#include "platform/x11/X11FrozenFrame.h"

#include <xcb/composite.h>

#include <cstdlib>

namespace {

constexpr int kBadWindow = 3;
constexpr int kBadMatch = 8;
constexpr int kBadDrawable = 9;

GrabError windowGone(int xError, const char *what) {
    return {GrabError::Code::windowGone, xError,
            QStringLiteral("window not available for %1 (X11:%2)").arg(QLatin1String(what)).arg(xError)};
}

}  // namespace

X11FrameStream::X11FrameStream(std::shared_ptr<X11Display> display, const GrabTarget &target, bool withCursor,
                               bool sharedMemory)
    : m_display(display),
      m_target(target),
      m_withCursor(withCursor),
      m_image(display, sharedMemory),
      m_cursor(display) {}

X11FrameStream::~X11FrameStream() {
    // Undoes only a redirection this stream asked for; the flush sends it, since no reply is
    // waited for and the connection may live on.
    if (m_redirected) {
        xcb_connection_t *c = m_display->connection();
        xcb_composite_unredirect_window(c, m_target.window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(c);
    }
}

QImage X11FrameStream::grabFrame() {
    m_error = m_display->error();
    if (!m_error.ok()) return {};
    QImage image = m_target.kind == GrabTarget::Kind::window ? grabWindow() : grabArea();
    if (!image.isNull() && m_withCursor) drawCursor(image);
    return image;
}

void X11FrameStream::prepare() {
    if (m_target.kind != GrabTarget::Kind::area || !m_display->error().ok()) return;
    const QRect area = m_target.area.intersected(m_display->rootRect());
    if (!area.isEmpty()) m_image.prefault(m_display->root(), area);
}

bool X11FrameStream::showLastFrame(quint32 window, const QRect &source, const QList<FrameShade> &shades) {
    if (m_target.kind != GrabTarget::Kind::area || m_withCursor) return false;
    return X11FrozenFrame(*m_display, m_image).show(window, source, shades);
}

QImage X11FrameStream::grabArea() {
    // A target hanging over the edge is clipped: at -100,0 and 500x300 it leaves 0,0 and 400x300.
    m_sourceRect = m_target.area.intersected(m_display->rootRect());
    if (m_sourceRect.isEmpty()) {
        m_error = {GrabError::Code::outsideScreen, 0, QStringLiteral("grab area lies outside the screen")};
        return {};
    }
    QImage image = m_image.read(m_display->root(), m_sourceRect, QImage::Format_RGB32);
    if (image.isNull()) m_error = m_image.error();
    return image;
}

bool X11FrameStream::nameWindowPixmap(xcb_pixmap_t pixmap) {
    xcb_connection_t *c = m_display->connection();
    xcb_generic_error_t *error =
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, m_target.window, pixmap));
    if (!error) return true;
    const int code = error->error_code;
    std::free(error);
    if (code == kBadMatch && !m_redirected) {
        // Nothing keeps the window off screen: ask for that ourselves. In
        // automatic mode the server still draws it on the screen as before.
        error = xcb_request_check(
            c, xcb_composite_redirect_window_checked(c, m_target.window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
        if (error) {
            m_error = windowGone(error->error_code, "redirection");
            std::free(error);
            return false;
        }
        // Set before trying again: a second BadMatch then ends in an error and not in endless
        // recursion, and the destructor knows what to undo.
        m_redirected = true;
        return nameWindowPixmap(pixmap);
    }
    // BadMatch of a redirected window: it is not shown (unmapped).
    m_error = windowGone(code, "pixmap");
    return false;
}

QImage X11FrameStream::grabWindow() {
    if (!m_display->hasComposite()) {
        m_error = {GrabError::Code::failed, 0, QStringLiteral("the X server has no Composite extension")};
        return {};
    }
    xcb_connection_t *c = m_display->connection();
    xcb_generic_error_t *error = nullptr;
    const xcb_window_t window = m_target.window;
    // Both requests go out before either reply is awaited, which costs one round trip and not two.
    xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, window);
    xcb_translate_coordinates_cookie_t originCookie = xcb_translate_coordinates(c, window, m_display->root(), 0, 0);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, geometryCookie, &error);
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(c, originCookie, nullptr);
    if (!geometry) {
        const int code = error ? error->error_code : 0;
        std::free(error);
        std::free(origin);
        m_error = windowGone(code, "geometry");
        return {};
    }
    const int border = geometry->border_width;
    // The named pixmap includes the border, so the contents start past it: with a border of 2, a
    // 300x200 window is read at 2,2.
    const QRect inner(border, border, geometry->width, geometry->height);
    const quint8 depth = geometry->depth;
    std::free(geometry);
    m_sourceRect = QRect(origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint(), inner.size());
    std::free(origin);
    if (!m_display->depthIsReadable(depth)) {
        m_error = {GrabError::Code::unsupportedFormat, 0, QStringLiteral("window depth %1 is not readable").arg(depth)};
        return {};
    }

    // The window's storage is named anew for every frame: a resized or
    // re-shown window gets new storage, and a stale name would show the old.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (!nameWindowPixmap(pixmap)) return {};
    QImage image =
        m_image.read(pixmap, inner, depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // Gives up the name whether or not the read succeeded, or each frame would leave a pixmap
    // behind in the server.
    xcb_free_pixmap(c, pixmap);
    if (image.isNull()) {
        m_error = m_image.error();
        // The window can close or change between the naming and the read; these codes are then
        // reported as a window that is gone, others as they came.
        if (m_error.xError == kBadDrawable || m_error.xError == kBadMatch || m_error.xError == kBadWindow) {
            m_error = windowGone(m_error.xError, "image");
        }
    }
    return image;
}

void X11FrameStream::drawCursor(QImage &image) {
    if (!m_cursor.update()) return;
    // From root to image coordinates: a cursor at 500,400 over a source at 450,380 is drawn at
    // 50,20.
    CursorOverlay::draw(image, m_cursor.image(), m_cursor.topLeft() - m_sourceRect.topLeft());
}
