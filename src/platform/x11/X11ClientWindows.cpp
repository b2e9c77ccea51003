/*
 * Builds a snapshot of the managed windows by reading the root's client list and then querying
 * each window in turn. Atoms are looked up first, since each property read needs one. For every id
 * the code gathers attributes, geometry and root position, then title, process, desktop and class,
 * and lets the names object derive an application name. A window that vanishes before the first
 * three answers are in is left out, so the result can be shorter than the client list.
 */
#include "platform/x11/X11ClientWindows.h"

#include "platform/desktop/DesktopAppNames.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace X11ClientWindows {

namespace {

// Counted in 32-bit units: a read returns at most 16384 bytes, which is 4096 window ids, and cuts
// off the rest.
constexpr quint32 kMaxLongs = 4096;

// Owns one reply and frees it. Pass it by reference, since a copy would free the same reply twice.
struct Reply {
    xcb_get_property_reply_t *reply = nullptr;
    ~Reply() { std::free(reply); }
    // The length test matters as much as the format: a property whose type differs from the one
    // asked for comes back with its own format but no value. Callers of longs().front() rely on
    // it.
    bool has(quint8 format) const {
        return reply && reply->format == format && xcb_get_property_value_length(reply) > 0;
    }
    QByteArray bytes() const {
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    }
    std::vector<quint32> longs() const {
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
        return std::vector<quint32>(values, values + xcb_get_property_value_length(reply) / 4);
    }
};

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    // The 1 asks for existing atoms only. A name nobody has interned gives XCB_ATOM_NONE, and
    // read() then skips the request.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, quint16(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// `out` must be fresh, because a reply it already holds would be overwritten without being freed.
// It stays null when the property's atom does not exist.
void read(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, Reply &out) {
    if (property == XCB_ATOM_NONE) return;
    out.reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, kMaxLongs), nullptr);
}

QString text(const Reply &reply, bool utf8) {
    if (!reply.has(8)) return {};
    QByteArray bytes = reply.bytes();
    // Text after the first NUL is dropped, so "a\0b" gives "a".
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) bytes.truncate(nul);
    return (utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes)).trimmed();
}

}  // namespace

QList<ClientWindow> list(const X11Display &display, DesktopAppNames &names) {
    xcb_connection_t *c = display.connection();
    const xcb_window_t root = display.root();
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t desktopAtom = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t currentAtom = atom(c, "_NET_CURRENT_DESKTOP");

    Reply clients, current;
    read(c, root, clientList, XCB_ATOM_WINDOW, clients);
    read(c, root, currentAtom, XCB_ATOM_CARDINAL, current);
    if (!clients.has(32)) return {};
    // 0xFFFFFFFF: the window manager names no current desktop.
    const quint32 currentDesktop = current.has(32) ? current.longs().front() : 0xFFFFFFFFu;

    QList<ClientWindow> windows;
    for (const quint32 id : clients.longs()) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        xcb_translate_coordinates_reply_t *origin =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
        if (!attributes || !geometry || !origin) {  // closed while we asked
            std::free(attributes);
            std::free(geometry);
            std::free(origin);
            continue;
        }
        ClientWindow window;
        window.id = id;
        // The geometry's own x and y are relative to the parent, which may be a window manager's
        // decoration frame. Translating the window's (0, 0) to the root gives its position on the
        // screen.
        window.frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        std::free(geometry);
        std::free(origin);

        Reply net, plain, pid, desktop, wmClass;
        read(c, id, netName, utf8, net);
        read(c, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, plain);
        read(c, id, pidAtom, XCB_ATOM_CARDINAL, pid);
        read(c, id, desktopAtom, XCB_ATOM_CARDINAL, desktop);
        read(c, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
        window.title = text(net, true);
        // The older name property may be UTF-8 too, so its actual type picks the decoding; other
        // types are read as Latin-1.
        if (window.title.isEmpty()) window.title = text(plain, plain.reply && plain.reply->type == utf8);
        if (pid.has(32)) window.pid = pid.longs().front();
        // 0xFFFFFFFF: on every desktop. Without desktops, every window counts.
        const quint32 onWhich = desktop.has(32) ? desktop.longs().front() : 0xFFFFFFFFu;
        // With desktop 0 current, a window on desktop 1 fails this test, while one on 0 or
        // 0xFFFFFFFF passes.
        const bool onDesktop = onWhich == 0xFFFFFFFFu || currentDesktop == 0xFFFFFFFFu || onWhich == currentDesktop;
        window.onScreen = viewable && onDesktop;
        QString instance, className;
        if (wmClass.has(8)) {
            // WM_CLASS holds two strings, each ended by a NUL: "xterm\0XTerm\0" splits into
            // "xterm", "XTerm" and an empty tail. value() yields an empty array if a part is
            // missing.
            const QList<QByteArray> parts = wmClass.bytes().split('\0');
            instance = QString::fromLatin1(parts.value(0));
            className = QString::fromLatin1(parts.value(1));
        }
        window.appName = names.nameFor(instance, className, window.pid);
        windows.append(window);
    }
    return windows;
}

}  // namespace X11ClientWindows
