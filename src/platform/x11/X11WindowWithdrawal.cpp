#include "platform/x11/X11WindowWithdrawal.h"

#include "platform/RepaintWait.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11SizePin.h"
#include "platform/x11/X11WindowActivation.h"
#include "platform/x11/XcbAtom.h"
#include "platform/x11/XcbReply.h"

#include <QDeadlineTimer>
#include <QGuiApplication>

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace {

// WM_NORMAL_HINTS: 18 CARD32, the flags first, then x and y.
constexpr int kSizeHintsWords = 18;
constexpr uint32_t kUserPosition = 1;      // USPosition: the window manager keeps the place given
constexpr uint32_t kHasGravity = 1u << 9;  // PWinGravity
constexpr int kGravityWord = 17;
// The longest wait for the window manager to show restored windows again.
constexpr int kRestoreTimeoutMs = 1500;

// Windows mapped again by a restore that the window manager may not have
// shown yet, with how long that may still take. Main thread only.
struct Returning {
    xcb_window_t window;
    QDeadlineTimer until;
};
std::vector<Returning> &returningWindows() {
    static std::vector<Returning> windows;
    return windows;
}

xcb_window_t withdrawalActiveWindow(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return XCB_NONE;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return XCB_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

}  // namespace

std::unique_ptr<X11WindowWithdrawal> X11WindowWithdrawal::create(bool pinSize) {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    auto withdrawal = std::unique_ptr<X11WindowWithdrawal>(new X11WindowWithdrawal(x11->connection()));
    withdrawal->m_pinSize = pinSize;
    return withdrawal;
}

X11WindowWithdrawal::X11WindowWithdrawal(xcb_connection_t *application) : m_app(application) {
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_app)).data;
    m_root = screen ? screen->root : XCB_NONE;
    m_netWmState = internAtom(m_app, "_NET_WM_STATE");
    m_netActiveWindow = internAtom(m_app, "_NET_ACTIVE_WINDOW");
}

X11WindowWithdrawal::~X11WindowWithdrawal() {
    restore();
    if (m_watch) xcb_disconnect(m_watch);
}

xcb_window_t X11WindowWithdrawal::frameOf(xcb_window_t window) const {
    xcb_window_t current = window;
    // Reparenting window managers nest a client one or two levels deep.
    for (int depth = 0; depth < 8; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_app, xcb_query_tree(m_app, current), nullptr));
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) return current;
        current = tree->parent;
    }
    return current;
}

X11WindowWithdrawal::Saved X11WindowWithdrawal::save(xcb_window_t window) const {
    Saved saved;
    saved.window = window;
    saved.frame = frameOf(window);
    XcbReply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(m_app, xcb_translate_coordinates(m_app, window, m_root, 0, 0), nullptr));
    if (place) {
        saved.x = place->dst_x;
        saved.y = place->dst_y;
    }
    XcbReply<xcb_get_geometry_reply_t> client(xcb_get_geometry_reply(m_app, xcb_get_geometry(m_app, window), nullptr));
    if (client) saved.size = QSize(client->width, client->height);
    XcbReply<xcb_get_geometry_reply_t> frame(
        xcb_get_geometry_reply(m_app, xcb_get_geometry(m_app, saved.frame), nullptr));
    if (frame) {
        saved.frameX = frame->x;
        saved.frameY = frame->y;
    }
    if (m_netWmState != XCB_ATOM_NONE) {
        XcbReply<xcb_get_property_reply_t> states(xcb_get_property_reply(
            m_app, xcb_get_property(m_app, 0, window, m_netWmState, XCB_ATOM_ATOM, 0, 64), nullptr));
        if (states && states->format == 32) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(states.get()));
            saved.states.assign(atoms, atoms + xcb_get_property_value_length(states.get()) / 4);
        }
    }
    return saved;
}

bool X11WindowWithdrawal::isViewable(xcb_window_t window) const {
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_app, xcb_get_window_attributes(m_app, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11WindowWithdrawal::withdraw(const QList<quintptr> &windows, int timeoutMs, RepaintWait *uncovering) {
    if (m_root == XCB_NONE || windows.isEmpty()) return windows.isEmpty();
    if (!m_watch) {
        X11Connection watch = X11Connection::open(QByteArray());
        if (!watch.connection) return false;
        m_watch = watch.connection;
    }
    // A window a capture just put back may not be on screen yet: it is
    // waited for, or it would be left out now and shown a moment later.
    std::vector<xcb_window_t> returning;
    std::erase_if(returningWindows(), [&](const Returning &entry) {
        if (!entry.until.hasExpired() && windows.contains(quintptr(entry.window))) returning.push_back(entry.window);
        return true;
    });
    // One bound for both waits: a capture asked for answers in time.
    const QDeadlineTimer deadline(timeoutMs);
    if (!returning.empty()) waitViewable(std::move(returning), int(deadline.remainingTime()));
    m_activeBefore = withdrawalActiveWindow(m_app, m_root, m_netActiveWindow);
    std::vector<xcb_window_t> frames;
    for (const quintptr id : windows) {
        // The server's word, not the toolkit's: a window just minimised may
        // not be known as such to Qt yet, and mapping it again would undo that.
        if (!isViewable(static_cast<xcb_window_t>(id))) continue;
        Saved saved = save(static_cast<xcb_window_t>(id));
        // Watched before the unmap is sent, so its notification can't be missed.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_watch, saved.frame, XCB_CW_EVENT_MASK, &mask);
        frames.push_back(saved.frame);
        m_saved.push_back(std::move(saved));
    }
    if (m_saved.empty()) return true;
    // A round trip: the selections are in place before anything is unmapped.
    std::free(xcb_get_input_focus_reply(m_watch, xcb_get_input_focus(m_watch), nullptr));

    if (uncovering) {
        // Off the screen in one step; the window manager is told below.
        QList<quintptr> taken;
        for (const Saved &saved : m_saved) taken.append(saved.window);
        uncovering->uncover(taken);
    }
    for (const Saved &saved : m_saved) {
        xcb_unmap_window(m_app, saved.window);
        // ICCCM 4.1.4: the synthetic notice tells the window manager to
        // withdraw the window whatever state it was in.
        xcb_unmap_notify_event_t notice;
        std::memset(&notice, 0, sizeof notice);
        notice.response_type = XCB_UNMAP_NOTIFY;
        notice.event = m_root;
        notice.window = saved.window;
        xcb_send_event(m_app, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&notice));
    }
    xcb_flush(m_app);
    return waitUnmapped(std::move(frames), int(std::max<qint64>(deadline.remainingTime(), 0)));
}

bool X11WindowWithdrawal::waitUnmapped(std::vector<xcb_window_t> pending, int timeoutMs) {
    // A frame that is not on screen any more needs no wait.
    std::erase_if(pending, [this](xcb_window_t frame) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_watch, xcb_get_window_attributes(m_watch, frame), nullptr));
        return !attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED;
    });
    const QDeadlineTimer deadline(timeoutMs);
    while (!pending.empty()) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_watch)) {
            const uint8_t type = event->response_type & 0x7f;
            xcb_window_t gone = XCB_NONE;
            if (type == XCB_UNMAP_NOTIFY) gone = reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window;
            if (type == XCB_DESTROY_NOTIFY) gone = reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
            std::free(event);
            std::erase(pending, gone);
        }
        if (pending.empty() || xcb_connection_has_error(m_watch)) break;
        const qint64 left = deadline.remainingTime();
        if (left <= 0) break;
        pollfd fd{xcb_get_file_descriptor(m_watch), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<qint64>(left, 1000)));
    }
    return pending.empty();
}

X11SizePin::SizeHints X11WindowWithdrawal::giveBackPlace(const Saved &saved) const {
    if (m_netWmState != XCB_ATOM_NONE && !saved.states.empty()) {
        xcb_change_property(m_app, XCB_PROP_MODE_REPLACE, saved.window, m_netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(saved.states.size()), saved.states.data());
    }
    // The place as the user's own, so the window manager does not place the
    // window anew as it would a new one.
    X11SizePin::SizeHints hints = {};
    XcbReply<xcb_get_property_reply_t> current(xcb_get_property_reply(
        m_app,
        xcb_get_property(m_app, 0, saved.window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, kSizeHintsWords),
        nullptr));
    if (current && current->format == 32) {
        const int words = std::min(kSizeHintsWords, xcb_get_property_value_length(current.get()) / 4);
        std::memcpy(hints.data(), xcb_get_property_value(current.get()), static_cast<size_t>(words) * 4);
    }
    // ICCCM 4.1.2.3: with static gravity the position is the client's own,
    // with the default north-west one it is the frame's outer corner.
    const bool isStatic = (hints[0] & kHasGravity) && hints[kGravityWord] == XCB_GRAVITY_STATIC;
    const int32_t x = isStatic ? saved.x : saved.frameX;
    const int32_t y = isStatic ? saved.y : saved.frameY;
    hints[0] |= kUserPosition;
    hints[1] = static_cast<uint32_t>(x);
    hints[2] = static_cast<uint32_t>(y);
    const X11SizePin::SizeHints written = m_pinSize ? X11SizePin::pinned(hints, saved.size) : hints;
    xcb_change_property(m_app, XCB_PROP_MODE_REPLACE, saved.window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, kSizeHintsWords, written.data());
    const uint32_t position[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_configure_window(m_app, saved.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    return hints;
}

bool X11WindowWithdrawal::waitViewable(std::vector<xcb_window_t> pending, int timeoutMs) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (const xcb_window_t window : pending) xcb_change_window_attributes(m_watch, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_watch);
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        std::erase_if(pending, [this](xcb_window_t window) { return isViewable(window); });
        if (pending.empty()) return true;
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || xcb_connection_has_error(m_watch)) return false;
        // Woken by the windows' own map and reparent notices; frames of any
        // depth are looked at again at least every 20 ms.
        pollfd fd{xcb_get_file_descriptor(m_watch), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<qint64>(left, 20)));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_watch)) std::free(event);
    }
}

void X11WindowWithdrawal::mapAgain(const Saved &saved) const {
    const X11SizePin::SizeHints hints = giveBackPlace(saved);
    xcb_map_window(m_app, saved.window);
    if (m_pinSize) {
        const bool isStatic = (hints[0] & kHasGravity) && hints[kGravityWord] == XCB_GRAVITY_STATIC;
        const QPoint place = isStatic ? QPoint(saved.x, saved.y) : QPoint(saved.frameX, saved.frameY);
        X11SizePin::releaseOnceShown(m_app, saved.window, hints, QRect(place, saved.size), kRestoreTimeoutMs);
    }
    returningWindows().push_back({saved.window, QDeadlineTimer(kRestoreTimeoutMs)});
}

bool X11WindowWithdrawal::restoreWindow(quintptr window) {
    const auto saved = std::find_if(m_saved.begin(), m_saved.end(),
                                    [window](const Saved &s) { return s.window == xcb_window_t(window); });
    if (m_restored || saved == m_saved.end()) return false;
    mapAgain(*saved);
    xcb_flush(m_app);
    m_saved.erase(saved);
    return true;
}

void X11WindowWithdrawal::restore() {
    if (m_restored || m_saved.empty()) return;
    m_restored = true;
    // Mapped in reverse, so the window that was in front is mapped last.
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) mapAgain(*saved);
    xcb_flush(m_app);
    // The window manager sees the activation after the maps (one connection,
    // in order), so a window mapped anew does not keep a focus it never had.
    if (m_activeBefore != XCB_NONE) x11ActivateWindow(m_activeBefore);
}
