#include "platform/x11/X11WindowWithdrawal.h"

#include "platform/RepaintWait.h"
#include "platform/x11/X11ApplicationDisplay.h"
#include "platform/x11/X11ConnectionSlot.h"
#include "platform/x11/X11SizePin.h"
#include "platform/x11/X11WindowActivation.h"
#include "platform/x11/XcbReply.h"

#include <QDeadlineTimer>
#include <QGuiApplication>

#include <poll.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// WM_NORMAL_HINTS: 18 CARD32, the flags first, then x and y.
constexpr int kSizeHintsWords = 18;
constexpr uint32_t kUserPosition = 1;      // USPosition: the window manager keeps the place given
constexpr uint32_t kHasGravity = 1u << 9;  // PWinGravity
constexpr int kGravityWord = 17;
// The longest wait for the window manager to show restored windows again.
constexpr int kRestoreTimeoutMs = 1500;
// The longest a restored window keeps its pinned size while the window
// manager has not taken it back (a loaded machine draws it late).
constexpr int kReleaseTimeoutMs = 10000;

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

// Withdrawals so far (main thread): a restore's late work is called off by
// the next one.
quint64 &withdrawals() {
    static quint64 count = 0;
    return count;
}

// The watch connection, kept from one withdrawal to the next.
X11ConnectionSlot &watchSlot() {
    static X11ConnectionSlot slot;
    return slot;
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
    if (X11ApplicationDisplay *display = X11ApplicationDisplay::instance()) {
        m_netWmState = display->atom("_NET_WM_STATE");
        m_netActiveWindow = display->atom("_NET_ACTIVE_WINDOW");
    }
}

X11WindowWithdrawal::~X11WindowWithdrawal() {
    restore();
    if (!m_watch) return;
    // Not told of these windows any more while the connection is kept (a
    // window gone since answers with an error, dropped with the events).
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    for (const xcb_window_t window : m_watched) xcb_change_window_attributes(m_watch, window, XCB_CW_EVENT_MASK, &none);
    watchSlot().giveBack(m_watch);
}

void X11WindowWithdrawal::watch(xcb_window_t window) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_watch, window, XCB_CW_EVENT_MASK, &mask);
    if (std::find(m_watched.begin(), m_watched.end(), window) == m_watched.end()) m_watched.push_back(window);
}

std::vector<X11WindowWithdrawal::Saved> X11WindowWithdrawal::saveViewable(const QList<quintptr> &windows) {
    // Every question about every window goes out at once and the answers are
    // read after: one wait for the server per level of nesting, not one per
    // question (the main thread waits on each).
    struct Asked {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_query_tree_cookie_t tree;
        xcb_translate_coordinates_cookie_t place;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t states;
        xcb_get_property_cookie_t hints;
    };
    std::vector<Asked> asked;
    for (const quintptr id : windows) {
        const auto window = static_cast<xcb_window_t>(id);
        Asked a{
            window,
            xcb_get_window_attributes(m_app, window),
            xcb_query_tree(m_app, window),
            xcb_translate_coordinates(m_app, window, m_root, 0, 0),
            xcb_get_geometry(m_app, window),
            {0},
            xcb_get_property(m_app, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, kSizeHintsWords)};
        if (m_netWmState != XCB_ATOM_NONE)
            a.states = xcb_get_property(m_app, 0, window, m_netWmState, XCB_ATOM_ATOM, 0, 64);
        asked.push_back(a);
    }
    xcb_get_property_cookie_t active{0};
    if (m_netActiveWindow != XCB_ATOM_NONE)
        active = xcb_get_property(m_app, 0, m_root, m_netActiveWindow, XCB_ATOM_WINDOW, 0, 1);

    std::vector<Saved> out;
    std::vector<xcb_window_t> parents;  // of each saved window, while it is not the root
    for (const Asked &a : asked) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_app, a.attributes, nullptr));
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_app, a.tree, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(m_app, a.place, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_app, a.geometry, nullptr));
        XcbReply<xcb_get_property_reply_t> states(a.states.sequence ? xcb_get_property_reply(m_app, a.states, nullptr)
                                                                    : nullptr);
        XcbReply<xcb_get_property_reply_t> hints(xcb_get_property_reply(m_app, a.hints, nullptr));
        // The server's word, not the toolkit's: a window just minimised may
        // not be known as such to Qt yet, and mapping it again would undo that.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        Saved saved;
        saved.window = a.window;
        saved.frame = a.window;
        if (place) {
            saved.x = place->dst_x;
            saved.y = place->dst_y;
        }
        if (geometry) {
            saved.size = QSize(geometry->width, geometry->height);
            saved.frameX = geometry->x;
            saved.frameY = geometry->y;
        }
        if (states && states->format == 32) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(states.get()));
            saved.states.assign(atoms, atoms + xcb_get_property_value_length(states.get()) / 4);
        }
        if (hints && hints->format == 32) {
            const int words = std::min(kSizeHintsWords, xcb_get_property_value_length(hints.get()) / 4);
            std::memcpy(saved.hints.data(), xcb_get_property_value(hints.get()), static_cast<size_t>(words) * 4);
        }
        // Given back by an earlier restore and not released yet: it has the
        // pinned size hints, and is owed its own.
        if (const std::optional<X11SizePin::SizeHints> owed = X11SizePin::takeOwedHints(a.window)) saved.hints = *owed;
        out.push_back(std::move(saved));
        parents.push_back(tree && tree->parent != tree->root ? tree->parent : XCB_NONE);
    }
    XcbReply<xcb_get_property_reply_t> activeReply(active.sequence ? xcb_get_property_reply(m_app, active, nullptr)
                                                                   : nullptr);
    m_activeBefore = XCB_NONE;
    if (activeReply && activeReply->format == 32 && xcb_get_property_value_length(activeReply.get()) >= 4)
        m_activeBefore = *static_cast<const xcb_window_t *>(xcb_get_property_value(activeReply.get()));

    // Up to each window's frame, the child of the root that holds it (the
    // window itself without a window manager); reparenting window managers
    // nest a client one or two levels deep.
    for (int depth = 0; depth < 8; ++depth) {
        std::vector<std::pair<size_t, xcb_query_tree_cookie_t>> climbing;
        for (size_t i = 0; i < out.size(); ++i) {
            if (parents[i] == XCB_NONE) continue;
            out[i].frame = parents[i];
            climbing.emplace_back(i, xcb_query_tree(m_app, parents[i]));
        }
        if (climbing.empty()) break;
        for (const auto &[i, cookie] : climbing) {
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_app, cookie, nullptr));
            parents[i] = tree && tree->parent != tree->root ? tree->parent : XCB_NONE;
        }
    }
    std::vector<std::pair<size_t, xcb_get_geometry_cookie_t>> frames;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i].frame != out[i].window) frames.emplace_back(i, xcb_get_geometry(m_app, out[i].frame));
    }
    for (const auto &[i, cookie] : frames) {
        XcbReply<xcb_get_geometry_reply_t> frame(xcb_get_geometry_reply(m_app, cookie, nullptr));
        if (!frame) continue;
        out[i].frameX = frame->x;
        out[i].frameY = frame->y;
    }
    return out;
}

bool X11WindowWithdrawal::isViewable(xcb_window_t window) const {
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_watch, xcb_get_window_attributes(m_watch, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11WindowWithdrawal::begin(const QList<quintptr> &windows) {
    m_asked = windows;
    m_returning.clear();
    m_leaving.clear();
    m_unwatched = false;
    if (m_root == XCB_NONE || windows.isEmpty()) return false;
    ++withdrawals();
    if (!m_watch) {
        m_watch = watchSlot().take().connection;
        if (!m_watch) {
            m_unwatched = true;
            return false;
        }
    }
    // A window a capture just put back may not be on screen yet: it is
    // waited for, or it would be left out now and shown a moment later.
    std::erase_if(returningWindows(), [&](const Returning &entry) {
        if (!entry.until.hasExpired() && windows.contains(quintptr(entry.window))) m_returning.push_back(entry.window);
        return true;
    });
    if (m_returning.empty()) return false;
    // Watched here: the wait may run on another thread, and the list of
    // watched windows is this thread's.
    for (const xcb_window_t window : m_returning) watch(window);
    xcb_flush(m_watch);
    return true;
}

void X11WindowWithdrawal::waitReturned(QDeadlineTimer deadline) {
    if (!m_returning.empty()) waitViewable(std::exchange(m_returning, {}), deadline);
}

void X11WindowWithdrawal::takeAway(RepaintWait *uncovering) {
    if (m_root == XCB_NONE || m_asked.isEmpty() || m_unwatched) return;
    const size_t before = m_saved.size();
    for (Saved &saved : saveViewable(std::exchange(m_asked, {}))) {
        // Watched before the unmap is sent, so its notification can't be missed.
        watch(saved.frame);
        m_leaving.push_back(saved.frame);
        m_saved.push_back(std::move(saved));
    }
    if (m_saved.size() == before) return;
    // A round trip: the selections are in place before anything is unmapped,
    // and every event from before (of an earlier use of the connection) is
    // here, to be dropped: what comes after is of this withdrawal.
    std::free(xcb_get_input_focus_reply(m_watch, xcb_get_input_focus(m_watch), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_watch)) std::free(event);

    const auto taking = m_saved.begin() + static_cast<std::ptrdiff_t>(before);
    if (uncovering) {
        // Off the screen in one step; the window manager is told below.
        QList<quintptr> taken;
        for (auto saved = taking; saved != m_saved.end(); ++saved) taken.append(saved->window);
        uncovering->uncover(taken);
    }
    for (auto saved = taking; saved != m_saved.end(); ++saved) {
        xcb_unmap_window(m_app, saved->window);
        // ICCCM 4.1.4: the synthetic notice tells the window manager to
        // withdraw the window whatever state it was in.
        xcb_unmap_notify_event_t notice;
        std::memset(&notice, 0, sizeof notice);
        notice.response_type = XCB_UNMAP_NOTIFY;
        notice.event = m_root;
        notice.window = saved->window;
        xcb_send_event(m_app, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&notice));
    }
    xcb_flush(m_app);
}

bool X11WindowWithdrawal::waitGone(QDeadlineTimer deadline) {
    if (m_unwatched) return false;
    if (m_leaving.empty()) return true;
    return waitUnmapped(std::exchange(m_leaving, {}), deadline);
}

bool X11WindowWithdrawal::waitUnmapped(std::vector<xcb_window_t> pending, QDeadlineTimer deadline) {
    // A frame that is not on screen any more needs no wait.
    std::erase_if(pending, [this](xcb_window_t frame) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_watch, xcb_get_window_attributes(m_watch, frame), nullptr));
        return !attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED;
    });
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
    // window anew as it would a new one. The hints are those read when the
    // window was withdrawn (its own, when a pin was still owed): nothing of
    // ours changes them while it is away, and a restore then waits for no
    // answer from the server.
    X11SizePin::SizeHints hints = saved.hints;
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

bool X11WindowWithdrawal::waitViewable(std::vector<xcb_window_t> pending, QDeadlineTimer deadline) {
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
        X11SizePin::releaseOnceManaged(m_app, saved.window, hints, QRect(place, saved.size), kReleaseTimeoutMs);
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
    if (m_activeBefore == XCB_NONE) return;
    if (!m_pinSize) {
        // The window manager sees the activation after the maps (one
        // connection, in order), so a window mapped anew does not keep a
        // focus it never had.
        x11ActivateWindow(m_activeBefore);
        return;
    }
    // A window manager that takes a window back only with its first picture
    // (sway) ignores an activation of a window it has not taken back yet, and
    // focuses each window it takes back as it does: the activation goes once
    // every restored window is managed again. A later withdrawal calls it off.
    const xcb_window_t active = m_activeBefore;
    std::vector<xcb_window_t> restored;
    for (const Saved &saved : m_saved) restored.push_back(saved.window);
    const quint64 withdrawal = withdrawals();
    X11SizePin::onceManaged(
        m_app, std::move(restored), kReleaseTimeoutMs, [withdrawal] { return withdrawals() == withdrawal; },
        [active] { x11ActivateWindow(active); });
}
