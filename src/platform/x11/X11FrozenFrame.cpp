#include "platform/x11/X11FrozenFrame.h"

#include "platform/x11/XcbReply.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <vector>

bool X11FrozenFrame::show(xcb_window_t window, const QRect &source, const QList<FrameShade> &shades) {
    if (source.isEmpty() || !hasRender() || !waitViewable(window)) return false;
    xcb_connection_t *c = m_display.connection();
    // Asked together: one round trip.
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto rootCookie = xcb_get_geometry(c, m_display.root());
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto geometry = XcbReply<xcb_get_geometry_reply_t>(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const auto root = XcbReply<xcb_get_geometry_reply_t>(xcb_get_geometry_reply(c, rootCookie, nullptr));
    const auto attributes =
        XcbReply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    // The grab holds the root window's pixels: a window of another depth (a
    // translucent one) would read them differently.
    if (!geometry || !root || !attributes || geometry->depth != root->depth) return false;
    // A window smaller than the part it shows (a monitor whose window the
    // toolkit placed differently) takes what fits.
    const QRect part(source.topLeft(), source.size().boundedTo(QSize(geometry->width, geometry->height)));
    if (!m_image.putInto(window, part, geometry->depth)) return false;
    return shade(window, attributes->visual, QRect(QPoint(), part.size()), shades);
}

bool X11FrozenFrame::waitViewable(xcb_window_t window) {
    xcb_connection_t *c = m_display.connection();
    QElapsedTimer timer;
    timer.start();
    // The toolkit maps the window on a connection of its own; each answer
    // here is a round trip, so this asks until the server has mapped it.
    do {
        const auto attributes = XcbReply<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes) return false;
        if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) return true;
    } while (timer.elapsed() < kViewableWaitMs);
    return false;
}

bool X11FrozenFrame::hasRender() {
    xcb_connection_t *c = m_display.connection();
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_render_id);
    if (!extension || !extension->present) return false;
    const auto version = XcbReply<xcb_render_query_version_reply_t>(
        xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
    return bool(version);
}

xcb_render_pictformat_t X11FrozenFrame::formatOf(xcb_visualid_t visual) {
    xcb_connection_t *c = m_display.connection();
    const auto formats = XcbReply<xcb_render_query_pict_formats_reply_t>(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats) return 0;
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.get()); screens.rem;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths)) {
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals)) {
                if (visuals.data->visual == visual) return visuals.data->format;
            }
        }
    }
    return 0;
}

bool X11FrozenFrame::shade(xcb_window_t window, xcb_visualid_t visual, const QRect &bounds,
                           const QList<FrameShade> &shades) {
    const xcb_render_pictformat_t format = formatOf(visual);
    if (!format) return false;
    xcb_connection_t *c = m_display.connection();
    const xcb_render_picture_t picture = xcb_generate_id(c);
    xcb_render_create_picture(c, picture, window, format, 0, nullptr);
    std::vector<xcb_void_cookie_t> fills;
    for (const FrameShade &shade : shades) {
        const QRect area = shade.area.intersected(bounds);
        if (area.isEmpty()) continue;
        // RENDER takes premultiplied colours, 16 bits a channel.
        const QRgb rgba = qPremultiply(shade.colour.rgba());
        const xcb_render_color_t colour{uint16_t(qRed(rgba) * 257), uint16_t(qGreen(rgba) * 257),
                                        uint16_t(qBlue(rgba) * 257), uint16_t(qAlpha(rgba) * 257)};
        const xcb_rectangle_t rect{int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                                   uint16_t(area.height())};
        fills.push_back(xcb_render_fill_rectangles_checked(c, XCB_RENDER_PICT_OP_OVER, picture, colour, 1, &rect));
    }
    xcb_render_free_picture(c, picture);
    xcb_flush(c);
    bool ok = true;
    for (const xcb_void_cookie_t &fill : fills) {
        xcb_generic_error_t *error = xcb_request_check(c, fill);
        ok &= !error;
        std::free(error);
    }
    return ok;
}
