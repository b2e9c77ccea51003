/*
 * Gives a window its own size hints and geometry back once the window manager has taken it back.
 * releaseOnceManaged records the debt in a static map and hands onceManaged a test and a final
 * step; onceManaged then looks through isManaged from timers on the event loop until the windows
 * are managed or the time is up. takeOwedHints removes the debt, which makes the test fail at the
 * next look, so nothing is written. The map has no lock, so callers must share one thread.
 */
#include "platform/x11/X11SizePin.h"

#include "platform/x11/X11ApplicationDisplay.h"
#include "platform/x11/XcbReply.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kMinSize = 1u << 4;  // PMinSize
constexpr uint32_t kMaxSize = 1u << 5;  // PMaxSize
constexpr int kPollMs = 20;
// Counted in 32-bit units, as the property request wants: at most 4096 window ids are read.
constexpr uint32_t kClientListWords = 4096;

// Releases still waiting, by window: the hints to give back, and which
// release (a window withdrawn and given back again has a new one).
struct Owed {
    X11SizePin::SizeHints hints;
    quint64 release;
};
std::map<xcb_window_t, Owed> &owedReleases() {
    static std::map<xcb_window_t, Owed> owed;
    return owed;
}

// Whether the window manager manages `window` now: shown, and listed in
// _NET_CLIENT_LIST when the window manager keeps that list. Both asked at
// once.
bool isManaged(xcb_connection_t *connection, xcb_window_t window) {
    X11ApplicationDisplay *display = X11ApplicationDisplay::instance();
    // The atom and the root belong to the application's display, so the list is consulted only on
    // that same connection.
    const bool listKept = display && display->connection() == connection &&
                          display->windowManagerSupports(display->atom("_NET_CLIENT_LIST"));
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(connection, window);
    xcb_get_property_cookie_t listAsked{0};
    if (listKept) {
        listAsked = xcb_get_property(connection, 0, display->root(), display->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                                     0, kClientListWords);
    }
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesAsked, nullptr));
    XcbReply<xcb_get_property_reply_t> list(listKept ? xcb_get_property_reply(connection, listAsked, nullptr)
                                                     : nullptr);
    // Viewable also requires every ancestor to be mapped, so a client inside a frame still
    // unmapped does not count yet. A destroyed window gives no reply and counts as unmanaged.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    // A window the window manager leaves alone is never listed.
    if (!listKept || attributes->override_redirect) return true;
    if (!list || list->format != 32) return false;
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    // The length is in bytes: 12 bytes are 3 window ids.
    const int count = xcb_get_property_value_length(list.get()) / 4;
    return std::find(windows, windows + count, window) != windows + count;
}

}  // namespace

namespace X11SizePin {

// For 800x600, words 5 and 7 become 800, words 6 and 8 become 600, and the flags gain 48. The
// caller's hints stay as they were, since the array is passed by value.
SizeHints pinned(SizeHints hints, const QSize &size) {
    hints[0] |= kMinSize | kMaxSize;
    hints[5] = hints[7] = static_cast<uint32_t>(size.width());
    hints[6] = hints[8] = static_cast<uint32_t>(size.height());
    return hints;
}

std::optional<SizeHints> takeOwedHints(xcb_window_t window) {
    const auto owed = owedReleases().find(window);
    if (owed == owedReleases().end()) return std::nullopt;
    const SizeHints hints = owed->second.hints;
    owedReleases().erase(owed);
    return hints;
}

void onceManaged(xcb_connection_t *connection, std::vector<xcb_window_t> windows, int timeoutMs,
                 std::function<bool()> wanted, std::function<void()> then) {
    auto poll = std::make_shared<std::function<void()>>();
    const QDeadlineTimer deadline(timeoutMs);
    *poll = [connection, windows = std::move(windows), deadline, wanted = std::move(wanted), then = std::move(then),
             poll]() mutable {
        if (!wanted()) {
            // Breaks the cycle of the function holding a pointer to itself. Its captures are
            // destroyed here, so nothing captured may be used afterwards.
            poll->operator=(nullptr);
            return;
        }
        // A window seen managed once is dropped for good; the windows need not all be managed at
        // the same look.
        std::erase_if(windows, [connection](xcb_window_t window) { return isManaged(connection, window); });
        if (!deadline.hasExpired() && !windows.empty()) {
            QTimer::singleShot(kPollMs, [poll] { (*poll)(); });
            return;
        }
        // Reached on timeout too, with windows possibly still unmanaged.
        then();
        // The function holds itself until now.
        poll->operator=(nullptr);
    };
    // The first look comes from the event loop, so `then` does not run inside this call, even for
    // an empty list.
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

void releaseOnceManaged(xcb_connection_t *connection, xcb_window_t window, const SizeHints &hints,
                        const QRect &geometry, int timeoutMs) {
    // If release 1 still waits when release 2 is recorded for the same window, the poll of 1 finds
    // number 2 in the map and stops, leaving the newer debt alone.
    static quint64 releases = 0;
    const quint64 release = ++releases;
    owedReleases()[window] = Owed{hints, release};
    // Called off, or replaced by a later release.
    const auto wanted = [window, release] {
        const auto owed = owedReleases().find(window);
        return owed != owedReleases().end() && owed->second.release == release;
    };
    onceManaged(connection, {window}, timeoutMs, wanted, [connection, window, hints, geometry] {
        owedReleases().erase(window);
        // The hints go before the resize, so the window manager can judge the size against the
        // window's own limits, not the pinned ones.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                            32, static_cast<uint32_t>(hints.size()), hints.data());
        // The values must follow the order of the mask bits, lowest first: x, y, width, height.
        const uint32_t values[] = {static_cast<uint32_t>(geometry.x()), static_cast<uint32_t>(geometry.y()),
                                   static_cast<uint32_t>(geometry.width()), static_cast<uint32_t>(geometry.height())};
        xcb_configure_window(
            connection, window,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection);
    });
}

}  // namespace X11SizePin
