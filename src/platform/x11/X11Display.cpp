/*
 * Connects to an X server and works out, before anyone grabs, whether its pixels can be read and
 * which extensions it has. open() goes step by step: connection, screen, root visual, readable
 * depth, then extensions; a step that fails stores an error and returns the display early, with
 * the extension flags still false. depthIsReadable can be asked again later for another drawable,
 * and works from the visual and byte order that open() stored. The display owns the connection and
 * closes it when the last holder lets go.
 */
#include "platform/x11/X11Display.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace {

// Frees a reply when it goes out of scope; libxcb allocates replies with malloc, and free accepts
// the null of a failed query.
template <typename Reply>
struct Freed {
    Reply *reply;
    ~Freed() { std::free(reply); }
};

}  // namespace

std::shared_ptr<X11Display> X11Display::open(const QByteArray &displayName) {
    std::shared_ptr<X11Display> display(new X11Display);
    int screenNumber = 0;
    display->m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the display keeps it and the destructor
    // releases it.
    if (const int error = xcb_connection_has_error(display->m_connection)) {
        display->m_error = {GrabError::Code::noDisplay, 0,
                            QStringLiteral("no X11 display connection (xcb:%1)").arg(error)};
        return display;
    }
    const xcb_setup_t *setup = xcb_get_setup(display->m_connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // Stops early when the screens run out: asked for number 2 of two screens, it steps twice, rem
    // reaches 0 and the error below follows.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        display->m_error = {GrabError::Code::noDisplay, 0,
                            QStringLiteral("X11 display has no screen %1").arg(screenNumber)};
        return display;
    }
    const xcb_screen_t *screen = screens.data;
    display->m_screenNumber = screenNumber;
    display->m_root = screen->root;
    display->m_rootRect = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    display->m_lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            // If no visual matches, m_rootVisual stays zeroed and its masks fail the depth check
            // below.
            if (visuals.data->visual_id == screen->root_visual) display->m_rootVisual = *visuals.data;
        }
    }
    // Needs m_lsbFirst and m_rootVisual, so it comes after both are set.
    if (!display->depthIsReadable(screen->root_depth)) {
        display->m_error = {GrabError::Code::unsupportedFormat, 0,
                            QStringLiteral("screen depth %1 is not 32-bit true colour").arg(screen->root_depth)};
        return display;
    }
    display->queryExtensions();
    return display;
}

std::shared_ptr<X11Display> X11Display::failed(GrabError error) {
    std::shared_ptr<X11Display> display(new X11Display);
    display->m_error = std::move(error);
    return display;
}

X11Display::~X11Display() {
    if (m_connection) xcb_disconnect(m_connection);
}

bool X11Display::depthIsReadable(quint8 depth) const {
    if (depth != 24 && depth != 32) return false;
    if (!m_lsbFirst) return false;
    const xcb_visualtype_t &visual = m_rootVisual;
    if (visual._class != XCB_VISUAL_CLASS_TRUE_COLOR || visual.red_mask != 0xff0000 || visual.green_mask != 0x00ff00 ||
        visual.blue_mask != 0x0000ff) {
        return false;
    }
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    for (xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        // Depth 24 says how many bits carry colour, not how they are stored: a server that packs
        // such pixels into 24 bits is turned down here, one that pads them to 32 passes.
        if (formats.data->depth == depth) return formats.data->bits_per_pixel == 32;
    }
    return false;
}

void X11Display::queryExtensions() {
    xcb_connection_t *c = m_connection;
    // Version queries are sent together and answered in one round trip.
    const auto *shmData = xcb_get_extension_data(c, &xcb_shm_id);
    const auto *fixesData = xcb_get_extension_data(c, &xcb_xfixes_id);
    const auto *compositeData = xcb_get_extension_data(c, &xcb_composite_id);
    const auto *randrData = xcb_get_extension_data(c, &xcb_randr_id);

    // A cookie left at zero means the request was not sent, since a sent request has a sequence
    // number other than zero; its reply is then not asked for below.
    xcb_shm_query_version_cookie_t shmCookie{};
    xcb_xfixes_query_version_cookie_t fixesCookie{};
    xcb_composite_query_version_cookie_t compositeCookie{};
    xcb_randr_query_version_cookie_t randrCookie{};
    if (shmData && shmData->present) shmCookie = xcb_shm_query_version(c);
    // XFixes must be told the client's version before any other request.
    if (fixesData && fixesData->present) fixesCookie = xcb_xfixes_query_version(c, 4, 0);
    if (compositeData && compositeData->present) compositeCookie = xcb_composite_query_version(c, 0, 4);
    if (randrData && randrData->present) randrCookie = xcb_randr_query_version(c, 1, 5);

    if (shmCookie.sequence) {
        Freed<xcb_shm_query_version_reply_t> reply{xcb_shm_query_version_reply(c, shmCookie, nullptr)};
        m_hasShm = reply.reply != nullptr;
    }
    if (fixesCookie.sequence) {
        Freed<xcb_xfixes_query_version_reply_t> reply{xcb_xfixes_query_version_reply(c, fixesCookie, nullptr)};
        m_hasXFixes = reply.reply && reply.reply->major_version >= 1;
    }
    if (compositeCookie.sequence) {
        Freed<xcb_composite_query_version_reply_t> reply{
            xcb_composite_query_version_reply(c, compositeCookie, nullptr)};
        // NameWindowPixmap came with 0.2.
        m_hasComposite = reply.reply && (reply.reply->major_version > 0 || reply.reply->minor_version >= 2);
    }
    if (randrCookie.sequence) {
        Freed<xcb_randr_query_version_reply_t> reply{xcb_randr_query_version_reply(c, randrCookie, nullptr)};
        // 1.4 is too old, 1.5 and 2.0 both pass; the minor number counts only while the major one
        // is 1.
        m_hasRandr15 = reply.reply && (reply.reply->major_version > 1 ||
                                       (reply.reply->major_version == 1 && reply.reply->minor_version >= 5));
    }
}

// The error is only read, so freeing it stays with the caller. A null error gives code 0, which no
// X error uses.
GrabError X11Display::fromXError(const xcb_generic_error_t *error, const char *what) {
    if (!error)
        return {GrabError::Code::failed, 0, QStringLiteral("%1 failed without an error").arg(QLatin1String(what))};
    const int code = error->error_code;
    // BadWindow (3), BadDrawable (9) and BadMatch (8) on a window grab mean
    // the window went away or is not shown; the caller decides which applies.
    return {GrabError::Code::failed, code, QStringLiteral("%1 refused (X11:%2)").arg(QLatin1String(what)).arg(code)};
}
