/*
 * Moves the pointer, turns the wheel, shows an input shield, watches for Esc and switches the
 * active window, all through one X connection. Calls that talk to the server take m_mutex and then
 * run openLocked(), which on first use waits for the connection and copies its handles into
 * members. After a failed opening those members stay zero and the calls return early. The helpers
 * sync(), atom() and drainEvents() take no lock themselves and rely on the caller holding it.
 */
#include "platform/x11/X11ScrollInput.h"

#include "platform/x11/XcbReply.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// X coordinates are 16-bit; a point beyond them is pinned to the edge.
int16_t coord(int value) {
    // Clamping comes before the cast because a bare cast would wrap: 40000 becomes 32767 here, not
    // -25536.
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

}  // namespace

// The callback writes m_openedWithXTest and m_escape, which are declared ahead of m_opening, so
// their initialisers have run before the opening can start. Moving them below it would let an
// initialiser overwrite the result.
X11ScrollInput::X11ScrollInput(const QByteArray &displayName)
    : m_opening(displayName, [this](const X11Connection &x11) {
          const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(x11.connection, &xcb_test_id);
          m_openedWithXTest = xtest && xtest->present;
          if (xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(x11.connection)) {
              if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_Escape)) {
                  // The list of keycodes ends with XCB_NO_SYMBOL, so finding it first means no key
                  // carries Esc. m_escape is then 0 and grabEscape() refuses.
                  m_escape = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
                  std::free(codes);
              }
              xcb_key_symbols_free(symbols);
          }
      }) {}

X11ScrollInput::~X11ScrollInput() {
    {
        // This lock has a scope of its own because releaseEscape() takes the same non-recursive
        // mutex; holding it across that call would deadlock.
        std::lock_guard lock(m_mutex);
        if (!m_connection || xcb_connection_has_error(m_connection)) return;
    }
    releaseEscape();
    std::lock_guard lock(m_mutex);
    if (m_shield) xcb_destroy_window(m_connection, m_shield);
    xcb_flush(m_connection);
}

bool X11ScrollInput::isAvailable() const {
    std::lock_guard lock(m_mutex);
    openLocked();
    return m_hasXTest;
}

void X11ScrollInput::openLocked() const {
    if (m_opened) return;
    // Set before the outcome is known, so a failed opening is final too and later calls do not ask
    // again.
    m_opened = true;
    const X11Connection &x11 = m_opening.get();
    if (!x11.connection) return;
    m_connection = x11.connection;
    m_root = x11.screen->root;
    m_hasXTest = m_openedWithXTest;
}

void X11ScrollInput::sync() {
    // The server answers requests in order, so once this reply is in, everything sent earlier has
    // been processed. The reply itself is of no interest.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

std::optional<QPoint> X11ScrollInput::pointer() {
    std::lock_guard lock(m_mutex);
    openLocked();
    if (!m_root) return std::nullopt;
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    // With the pointer on another screen of the display, the coordinates would not belong to this
    // root.
    if (!reply || !reply->same_screen) return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

void X11ScrollInput::movePointer(const QPoint &root) {
    std::lock_guard lock(m_mutex);
    openLocked();
    if (!m_hasXTest) return;
    // A detail of 0 makes the coordinates absolute; 1 would make them relative to the current
    // position.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, coord(root.x()), coord(root.y()),
                        0);
    sync();
}

void X11ScrollInput::wheel(int clicks) {
    std::lock_guard lock(m_mutex);
    openLocked();
    if (!m_hasXTest || clicks == 0) return;
    // Buttons 4 and 5 are the wheel's up and down clicks.
    const uint8_t button = clicks > 0 ? 5 : 4;
    // One click is a press and a release: wheel(-3) sends button 4 down and up three times,
    // followed by a single wait for the server.
    for (int i = 0; i < std::abs(clicks); ++i) {
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    sync();
}

void X11ScrollInput::showShield(const QRect &root) {
    std::lock_guard lock(m_mutex);
    openLocked();
    if (!m_root) return;
    // An empty rectangle hides the shield but keeps the window, so the next call only has to move,
    // size and map it again.
    if (root.isEmpty()) {
        if (m_shieldMapped) xcb_unmap_window(m_connection, m_shield);
        m_shieldMapped = false;
        sync();
        return;
    }
    if (!m_shield) {
        m_shield = xcb_generate_id(m_connection);
        // Override-redirect: no window manager frames, moves or focuses it.
        // Input-only: nothing of it is ever drawn, so no grab sees it.
        const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
        // The values must follow the bit order of the mask: override-redirect first, then the
        // event mask. The size is clamped to at least 1 because X refuses windows without width or
        // height.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_shield, m_root, coord(root.x()), coord(root.y()),
                          uint16_t(std::clamp(root.width(), 1, 65535)), uint16_t(std::clamp(root.height(), 1, 65535)),
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    } else {
        // Configure values are 32 bits wide, so a negative position is sign-extended first: -10
        // travels as 0xFFFFFFF6 and is read back as -10.
        const uint32_t geometry[] = {uint32_t(int32_t(coord(root.x()))), uint32_t(int32_t(coord(root.y()))),
                                     uint32_t(std::clamp(root.width(), 1, 65535)),
                                     uint32_t(std::clamp(root.height(), 1, 65535))};
        xcb_configure_window(
            m_connection, m_shield,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, geometry);
    }
    // Raised on each show, since other windows may have been stacked above it in the meantime.
    const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(m_connection, m_shield, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_map_window(m_connection, m_shield);
    m_shieldMapped = true;
    sync();
}

// Esc alone, and with Caps Lock or Num Lock on. Not with any modifier:
// window managers grab Esc with modifiers of their own (Ctrl+Alt+Esc), and
// one such grab would refuse ours.
static constexpr uint16_t kEscapeStates[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

bool X11ScrollInput::grabEscape() {
    std::lock_guard lock(m_mutex);
    openLocked();
    if (!m_root || !m_escape) return false;
    if (m_escapeGrabbed) return true;
    bool plain = false;
    // A key grab matches the modifier state exactly, so each lock combination needs its own. Only
    // the result for state 0 is reported; a refused lock variant does not count as failure.
    for (const uint16_t state : kEscapeStates) {
        xcb_generic_error_t *error = xcb_request_check(
            m_connection,
            xcb_grab_key_checked(m_connection, 1, m_root, state, m_escape, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (state == 0) plain = error == nullptr;
        std::free(error);
    }
    m_escapeGrabbed = true;  // the variants that were had are let go at the end
    // A press left over from an earlier grab must not be reported for this one.
    m_escapeSeen = false;
    return plain;
}

void X11ScrollInput::drainEvents() {
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit of response_type marks events sent by another client and is masked off
        // before comparing. Other events, such as button presses on the shield, are read and
        // dropped here.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<xcb_key_press_event_t *>(event)->detail == m_escape) {
            m_escapeSeen = true;
        }
        std::free(event);
    }
}

bool X11ScrollInput::escapePressed() {
    std::lock_guard lock(m_mutex);
    openLocked();
    if (!m_escapeGrabbed) return false;
    drainEvents();
    const bool seen = m_escapeSeen;
    // Reading clears the flag, so several presses between two calls are reported as one.
    m_escapeSeen = false;
    return seen;
}

void X11ScrollInput::releaseEscape() {
    std::lock_guard lock(m_mutex);
    openLocked();
    if (!m_escapeGrabbed) return;
    for (const uint16_t state : kEscapeStates) xcb_ungrab_key(m_connection, m_escape, m_root, state);
    m_escapeGrabbed = false;
    // Waiting first brings in the key events sent before the ungrab took effect, so that the drain
    // below can remove them.
    sync();
    drainEvents();
}

xcb_atom_t X11ScrollInput::atom(const char *name) {
    // The 0 asks the server to create the atom if it does not exist, so XCB_ATOM_NONE here stands
    // for a failed request.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

quint32 X11ScrollInput::activeWindow() {
    std::lock_guard lock(m_mutex);
    openLocked();
    if (!m_root) return 0;
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) return 0;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, active, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // A property that is not set comes back with type none, so it ends here as 0 as well. The
    // length is counted in bytes, hence 4 for one window id.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

void X11ScrollInput::activateWindow(quint32 window) {
    std::lock_guard lock(m_mutex);
    openLocked();
    if (!m_root || !window) return;
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active;
    message.data.data32[0] = 2;  // the request comes on the user's behalf, like a pager's
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root window with the substructure masks, which is how it reaches the
    // window manager. sync() only confirms that the server handled it, not that the window became
    // active.
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    sync();
}
