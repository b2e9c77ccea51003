/*
 * Asks the X server whether the screen can be read and whether XTEST is there, and turns each
 * answer into a granted flag or a cause. The checks that take a display name open a connection
 * through withConnection(), run on it and close it again. The overload taking a connection leaves
 * it open for its caller.
 */
#include "platform/x11/X11SessionProbe.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <functional>

namespace X11SessionProbe {

namespace {

// Runs `check` on a fresh connection to the display and its default screen.
Result withConnection(const QByteArray &displayName,
                      const std::function<Result(xcb_connection_t *, xcb_screen_t *)> &check) {
    const X11Connection opened = X11Connection::open(displayName);
    if (!opened.connection) {
        Result result;
        result.cause = opened.error;
        return result;
    }
    // The result holds its own text, so it outlives the connection closed next.
    const Result result = check(opened.connection, opened.screen);
    xcb_disconnect(opened.connection);
    return result;
}

}  // namespace

Result rootWindowReadable(const QByteArray &displayName) {
    return withConnection(displayName, [](xcb_connection_t *connection, xcb_screen_t *screen) {
        return rootWindowReadable(connection, screen);
    });
}

Result rootWindowReadable(xcb_connection_t *connection, const xcb_screen_t *screen) {
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1, 1, ~0u), &error);
    Result result;
    // A broken connection can leave both reply and error null, so it is tested before an error
    // code is looked for. A server error 8 reads "X11:8"; without an error object the code is 0.
    if (reply) {
        result.granted = true;
    } else if (xcb_connection_has_error(connection)) {
        result.cause = QStringLiteral("the X connection broke");
    } else {
        result.cause = QStringLiteral("root window not readable (X11:%1)").arg(error ? error->error_code : 0);
    }
    std::free(reply);
    std::free(error);
    return result;
}

Result xtestPresent(const QByteArray &displayName) {
    return withConnection(displayName, [](xcb_connection_t *connection, xcb_screen_t *) {
        // This data belongs to the connection's cache and must not be freed.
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
