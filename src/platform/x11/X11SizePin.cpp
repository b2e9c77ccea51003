#include "platform/x11/X11SizePin.h"

#include "platform/x11/XcbReply.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr uint32_t kMinSize = 1u << 4;  // PMinSize
constexpr uint32_t kMaxSize = 1u << 5;  // PMaxSize
constexpr int kPollMs = 20;

bool isViewable(xcb_connection_t *connection, xcb_window_t window) {
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

namespace X11SizePin {

SizeHints pinned(SizeHints hints, const QSize &size) {
    hints[0] |= kMinSize | kMaxSize;
    hints[5] = hints[7] = static_cast<uint32_t>(size.width());
    hints[6] = hints[8] = static_cast<uint32_t>(size.height());
    return hints;
}

void releaseOnceShown(xcb_connection_t *connection, xcb_window_t window, const SizeHints &hints, const QRect &geometry,
                      int timeoutMs) {
    auto poll = std::make_shared<std::function<void()>>();
    const QDeadlineTimer deadline(timeoutMs);
    *poll = [connection, window, hints, geometry, deadline, poll] {
        if (!isViewable(connection, window) && !deadline.hasExpired()) {
            QTimer::singleShot(kPollMs, [poll] { (*poll)(); });
            return;
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                            32, static_cast<uint32_t>(hints.size()), hints.data());
        const uint32_t values[] = {static_cast<uint32_t>(geometry.x()), static_cast<uint32_t>(geometry.y()),
                                   static_cast<uint32_t>(geometry.width()), static_cast<uint32_t>(geometry.height())};
        xcb_configure_window(
            connection, window,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection);
        // The function holds itself until now.
        poll->operator=(nullptr);
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

}  // namespace X11SizePin
