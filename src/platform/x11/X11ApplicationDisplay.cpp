/*
 * Answers questions about the X server and its window manager over the connection Qt already
 * holds, and keeps the answers that stay valid. The object is made by the first call that finds a
 * working connection, and it installs itself as a native event filter. Atoms enter a map once the
 * server has named them. The supported list is read on first need and dropped when the filter sees
 * the root's property change, so the next question reads it afresh.
 */
#include "platform/x11/X11ApplicationDisplay.h"

#include "platform/x11/XcbReply.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <cstring>

X11ApplicationDisplay *X11ApplicationDisplay::instance() {
    static QPointer<X11ApplicationDisplay> shared;
    // While the object lives, a broken connection yields null rather than a second object. The
    // QPointer clears itself once the application has deleted its child.
    if (shared && !xcb_connection_has_error(shared->m_connection)) return shared;
    if (shared) return nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) return nullptr;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return nullptr;
    // Goes with the application, whose connection it uses.
    shared = new X11ApplicationDisplay(connection, screen->root, qGuiApp);
    return shared;
}

X11ApplicationDisplay::X11ApplicationDisplay(xcb_connection_t *connection, xcb_window_t root, QObject *parent)
    : QObject(parent), m_connection(connection), m_root(root) {
    // The atoms our requests on this connection use, in one round trip.
    preloadAtoms({"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW", "_NET_RESTACK_WINDOW",
                  "_NET_WM_STATE", "_NET_WM_DESKTOP", "_NET_WM_STATE_STICKY", "_NET_CLIENT_LIST"});
    m_netSupported = atom("_NET_SUPPORTED");
    m_supportingWmCheck = atom("_NET_SUPPORTING_WM_CHECK");
    // Qt selects the root's property changes on this connection: a new
    // window manager's list reaches the filter.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ApplicationDisplay::~X11ApplicationDisplay() {
    // As a child of the application this is deleted late in its destruction, when instance() may
    // already be null.
    if (QCoreApplication *app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void X11ApplicationDisplay::preloadAtoms(std::initializer_list<const char *> names) {
    std::vector<std::pair<const char *, xcb_intern_atom_cookie_t>> asked;
    // All requests go out before the first reply is awaited, so eight names cost one wait instead
    // of eight.
    for (const char *name : names) {
        if (m_atoms.count(QByteArray(name))) continue;
        asked.emplace_back(name, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name));
    }
    for (const auto &[name, cookie] : asked) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        // A name that got no answer stays out of the map, so the next atom() call for it asks
        // again.
        if (reply && reply->atom != XCB_ATOM_NONE) m_atoms[QByteArray(name)] = reply->atom;
    }
}

xcb_atom_t X11ApplicationDisplay::atom(const char *name) {
    // The lookup key only borrows the characters of `name`; the keys stored in the map are copies,
    // since they outlive the call.
    const auto known = m_atoms.find(QByteArray::fromRawData(name, int(std::strlen(name))));
    if (known != m_atoms.end()) return known->second;
    preloadAtoms({name});
    const auto found = m_atoms.find(QByteArray(name));
    return found == m_atoms.end() ? xcb_atom_t(XCB_ATOM_NONE) : found->second;
}

bool X11ApplicationDisplay::windowManagerSupports(xcb_atom_t wanted) {
    if (wanted == XCB_ATOM_NONE || m_netSupported == XCB_ATOM_NONE) return false;
    // An empty optional means "not read yet", an empty vector "read, nothing listed".
    if (!m_supported) {
        ++m_supportedReads;
        std::vector<xcb_atom_t> list;
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_netSupported, XCB_ATOM_ATOM, 0, 4096), nullptr));
        if (!reply) return false;  // no answer: asked again next time
        // A missing property has format 0, and its empty list is kept like any other. The value
        // length counts bytes, hence the division: 12 bytes are 3 atoms.
        if (reply->format == 32) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
            list.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
        }
        m_supported = std::move(list);
    }
    return std::find(m_supported->begin(), m_supported->end(), wanted) != m_supported->end();
}

xcb_timestamp_t X11ApplicationDisplay::serverTime() const {
    // Qt changes a property of the root and waits for its notice; a broken
    // connection would leave it waiting for good.
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!native || !screen || xcb_connection_has_error(m_connection)) return XCB_CURRENT_TIME;
    // Qt returns the time itself in the pointer's bits, so it is cast and must not be
    // dereferenced.
    return xcb_timestamp_t(quintptr(native->nativeResourceForScreen(QByteArrayLiteral("gettimestamp"), screen)));
}

bool X11ApplicationDisplay::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t" || !m_supported) return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The mask strips the bit that marks an event as sent by a client, leaving the event type.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    // Another window manager (or the same one again) lists what it supports.
    if (notify->window == m_root && (notify->atom == m_netSupported || notify->atom == m_supportingWmCheck))
        m_supported.reset();
    // False lets Qt go on to handle the event itself.
    return false;
}
