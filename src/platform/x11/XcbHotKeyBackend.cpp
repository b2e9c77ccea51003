#include "platform/x11/XcbHotKeyBackend.h"

#include "platform/x11/XcbReply.h"

#include "platform/x11/X11Connection.h"

#include "platform/KeySymMap.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr quint8 kBadAccess = 10;

// The key codes that carry `keysym` in the current layout, on any level.
std::vector<quint8> keycodesFor(xcb_key_symbols_t *symbols, quint32 keysym) {
    std::vector<quint8> keycodes;
    XcbReply<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols, keysym));
    if (!list) return keycodes;
    for (const xcb_keycode_t *kc = list.get(); *kc != XCB_NO_SYMBOL; ++kc) {
        if (std::find(keycodes.begin(), keycodes.end(), *kc) == keycodes.end()) keycodes.push_back(*kc);
    }
    return keycodes;
}

// Which modifier bits Alt, Super and NumLock are on this server.
X11ModifierMasks readModifierMasks(xcb_connection_t *connection, xcb_key_symbols_t *keySymbols) {
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!reply) return {};
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    X11ModifierMasks masks;
    bool foundAlt = false, foundSuper = false, foundNumLock = false;
    // Mod1..Mod5 are modifier indexes 3..7.
    for (int index = 3; index < 8; ++index) {
        const quint16 bit = quint16(1u << index);
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t keycode = keycodes[index * perModifier + k];
            if (keycode == 0) continue;
            for (int column = 0; column < 4; ++column) {
                const xcb_keysym_t sym = xcb_key_symbols_get_keysym(keySymbols, keycode, column);
                if (!foundNumLock && sym == XK_Num_Lock) {
                    masks.numLock = bit;
                    foundNumLock = true;
                } else if (!foundSuper && (sym == XK_Super_L || sym == XK_Super_R)) {
                    masks.super = bit;
                    foundSuper = true;
                } else if (!foundAlt && (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L)) {
                    masks.alt = bit;
                    foundAlt = true;
                }
            }
        }
    }
    if (!foundNumLock) masks.numLock = 0;  // no NumLock key: nothing to add to the grabs
    return masks;
}

QString openingTooSlow(std::chrono::milliseconds wait) {
    return QStringLiteral("the X display did not answer within %1 s").arg(wait.count() / 1000.0);
}

}  // namespace

// What the opening thread reads besides the connection: the key map and
// which modifier bits Alt, Super and NumLock are.
struct XcbHotKeyBackend::Prepared {
    xcb_key_symbols_t *keySymbols = nullptr;
    X11ModifierMasks masks;

    ~Prepared() {
        if (keySymbols) xcb_key_symbols_free(keySymbols);
    }
};

XcbHotKeyBackend::XcbHotKeyBackend(const QByteArray &displayName, QObject *parent,
                                   std::chrono::milliseconds openingWait)
    : QObject(parent),
      m_prepared(std::make_shared<Prepared>()),
      m_opening(displayName,
                [prepared = m_prepared](const X11Connection &opened) {
                    prepared->keySymbols = xcb_key_symbols_alloc(opened.connection);
                    prepared->masks = readModifierMasks(opened.connection, prepared->keySymbols);
                }),
      m_openingWait(openingWait) {
    m_opening.whenOpened(this, [this] {
        finishOpening(std::chrono::milliseconds(0));
        // From the event loop only: a grab that finished the opening may run
        // inside its caller's lock, and a ready call may register again.
        for (const auto &ready : std::exchange(m_ready, {})) ready();
    });
}

XcbHotKeyBackend::~XcbHotKeyBackend() {
    if (!m_connection) return;
    for (const auto &[id, grab] : m_grabs) releaseGrab(grab);
    xcb_flush(m_connection);
    // Before the connection closes with m_opening.
    delete m_notifier;
}

bool XcbHotKeyBackend::finishOpening(std::chrono::milliseconds wait) {
    if (m_opened) return true;
    const X11Connection *opened = m_opening.waitFor(wait);
    if (!opened) return false;
    m_opened = true;
    if (!opened->connection) {
        m_connectionError = opened->error;
    } else {
        m_connection = opened->connection;
        m_root = opened->screen->root;
        m_keySymbols = m_prepared->keySymbols;
        m_masks = m_prepared->masks;
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &XcbHotKeyBackend::readEvents);
        // Events that came in with the replies the opening thread read.
        scheduleQueuedEvents();
    }
    return true;
}

void XcbHotKeyBackend::whenReady(std::function<void()> ready) {
    if (m_opened && m_ready.empty())
        ready();
    else
        m_ready.push_back(std::move(ready));
}

bool XcbHotKeyBackend::isConnected() {
    finishOpening(m_openingWait);
    return m_connection != nullptr;
}

QString XcbHotKeyBackend::connectionError() {
    if (!finishOpening(m_openingWait)) return openingTooSlow(m_openingWait);
    return m_connectionError;
}

void XcbHotKeyBackend::setPressHandler(PressHandler handler) {
    m_handler = std::move(handler);
}

HotKeyGrabResult XcbHotKeyBackend::grab(quint32 id, quint32 keyCode, quint32 modifiers) {
    using Code = HotKeyGrabResult::Code;
    if (!finishOpening(m_openingWait)) return {Code::noDisplay, 0, openingTooSlow(m_openingWait)};
    if (!m_connection) return {Code::noDisplay, 0, m_connectionError};
    if (xcb_connection_has_error(m_connection)) return {Code::noDisplay, 0, QStringLiteral("X11 connection lost")};

    ungrab(id);  // a caller reusing an id replaces its earlier combination

    const auto keysym = KeySymMap::keysymForKeyCode(keyCode);
    if (!keysym) {
        return {Code::keyNotInLayout, 0, QStringLiteral("key code %1 names no key on this system").arg(keyCode)};
    }
    const std::vector<quint8> keycodes = keycodesFor(m_keySymbols, *keysym);
    if (keycodes.empty()) {
        return {Code::keyNotInLayout, 0,
                QStringLiteral("key code %1 is not on the current keyboard layout").arg(keyCode)};
    }

    Grab grab{keycodes, m_masks.fromStored(modifiers)};
    // The server lets a client grab the same combination twice; the second
    // grab would silently share the first one's keys, and releasing either
    // would release both.
    for (const auto &[otherID, other] : m_grabs) {
        if (other.state == grab.state && other.keycodes == grab.keycodes) {
            return {Code::refused, 0, QStringLiteral("combination already registered by this application")};
        }
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (const quint8 keycode : keycodes) {
        for (const quint16 state : m_masks.lockVariants(grab.state)) {
            cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, state, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        }
    }
    // Each check waits for the server's answer to its request; the first
    // one flushes them all.
    int errorCode = 0;
    for (const auto &cookie : cookies) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
        if (error && errorCode == 0) errorCode = error->error_code;
    }
    scheduleQueuedEvents();

    if (errorCode != 0) {
        // Some variants may have been granted before one was refused; a
        // shortcut that works only with NumLock on is worse than none.
        releaseGrab(grab);
        xcb_flush(m_connection);
        if (errorCode == kBadAccess) {
            return {Code::refused, errorCode,
                    QStringLiteral("status %1 (BadAccess: another X client holds the combination)").arg(errorCode)};
        }
        return {Code::failed, errorCode, QStringLiteral("status %1 (X11 error)").arg(errorCode)};
    }

    for (const quint8 keycode : keycodes) m_repeat.forget(keycode);
    m_grabs[id] = std::move(grab);
    return {};
}

void XcbHotKeyBackend::ungrab(quint32 id) {
    if (!m_connection) return;  // nothing was grabbed
    const auto it = m_grabs.find(id);
    if (it == m_grabs.end()) return;
    releaseGrab(it->second);
    for (const quint8 keycode : it->second.keycodes) m_repeat.forget(keycode);
    m_grabs.erase(it);
    xcb_flush(m_connection);
}

void XcbHotKeyBackend::releaseGrab(const Grab &grab) {
    // Ungrabbing a variant this client does not hold is a no-op for the server.
    for (const quint8 keycode : grab.keycodes) {
        for (const quint16 state : m_masks.lockVariants(grab.state)) {
            xcb_ungrab_key(m_connection, keycode, m_root, state);
        }
    }
}

void XcbHotKeyBackend::scheduleQueuedEvents() {
    QTimer::singleShot(0, this, &XcbHotKeyBackend::readEvents);
}

void XcbHotKeyBackend::readEvents() {
    if (!m_connection) return;
    while (xcb_generic_event_t *raw = xcb_poll_for_event(m_connection)) {
        XcbReply<xcb_generic_event_t> event(raw);
        handleEvent(event.get());
    }
    if (xcb_connection_has_error(m_connection) && m_notifier) {
        // The server went away; the grabs went with it. Stop polling a dead socket.
        m_notifier->setEnabled(false);
    }
}

void XcbHotKeyBackend::handleEvent(xcb_generic_event_t *event) {
    switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
            const quint16 state = m_masks.significant(key->state);
            for (const auto &[id, grab] : m_grabs) {
                if (grab.state != state) continue;
                if (std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail) == grab.keycodes.end()) continue;
                if (m_repeat.press(key->detail, key->time) && m_handler) m_handler(id);
                return;
            }
            break;
        }
        case XCB_KEY_RELEASE: {
            const auto *key = reinterpret_cast<xcb_key_release_event_t *>(event);
            m_repeat.release(key->detail, key->time);
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
            if (mapping->request != XCB_MAPPING_POINTER) {
                xcb_refresh_keyboard_mapping(m_keySymbols, mapping);
                m_masks = readModifierMasks(m_connection, m_keySymbols);
            }
            break;
        }
        default:
            // Errors of unchecked requests (ungrabs) and anything else: nothing to do.
            break;
    }
}
