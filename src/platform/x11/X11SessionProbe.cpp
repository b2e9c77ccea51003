#include "platform/x11/X11SessionProbe.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <functional>

namespace X11SessionProbe {

namespace {

// Runs `check` on a fresh connection to the display and its default screen.
Result withConnection(const QByteArray &displayName,
                      const std::function<Result(xcb_connection_t *, xcb_screen_t *)> &check) {
    int screenNumber = 0;
    xcb_connection_t *connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    Result result;
    if (const int error = xcb_connection_has_error(connection)) {
        result.cause = QStringLiteral("no X11 display connection (xcb:%1)").arg(error);
    } else {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
        if (screens.rem) {
            result = check(connection, screens.data);
        } else {
            result.cause = QStringLiteral("X11 display has no screen %1").arg(screenNumber);
        }
    }
    xcb_disconnect(connection);
    return result;
}

}  // namespace

Result rootWindowReadable(const QByteArray &displayName) {
    return withConnection(displayName, [](xcb_connection_t *connection, xcb_screen_t *screen) {
        xcb_generic_error_t *error = nullptr;
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1, 1, ~0u), &error);
        Result result;
        if (reply) {
            result.granted = true;
        } else {
            result.cause = QStringLiteral("root window not readable (X11:%1)").arg(error ? error->error_code : 0);
        }
        std::free(reply);
        std::free(error);
        return result;
    });
}

Result xtestPresent(const QByteArray &displayName) {
    return withConnection(displayName, [](xcb_connection_t *connection, xcb_screen_t *) {
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_test_id);
        Result result;
        if (extension && extension->present) {
            result.granted = true;
        } else {
            result.cause = QStringLiteral("the X server has no XTEST extension");
        }
        return result;
    });
}

}  // namespace X11SessionProbe
