/*
 * Keeps a list of notice rectangles by reading the root's window tree again whenever an event may
 * have changed it. Once the connection is open, connectionOpened asks for root events and
 * internAtoms looks up the atoms; after that a relevant event goes through handleEvent to rescan,
 * readWindows and finish, which replaces the list and signals a change. A reading is a chain of
 * requests whose callbacks fill one shared Scan, and the last reply closes it. At most one reading
 * runs at a time, and events during it lead to one more.
 */
#include "platform/x11/X11DesktopNotices.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbAsyncReplies.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Managed clients read at most (a desktop with more windows than this has
// its notices among the first ones anyway: they are the newest).
constexpr quint32 kMaxClients = 4096;

qreal primaryRatio() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

// One reading of the desktop's windows as the replies arrive.
struct X11DesktopNotices::Scan {
    struct Window {
        xcb_window_t id = XCB_WINDOW_NONE;
        bool viewable = false;
        bool notice = false;
        QRect root;                               // root-window pixels
        xcb_window_t topLevel = XCB_WINDOW_NONE;  // the root child holding it
    };
    std::vector<xcb_window_t> children;
    std::vector<xcb_window_t> clients;
    std::vector<Window> windows;
};

X11DesktopNotices::X11DesktopNotices(const QByteArray &displayName, std::function<qreal()> ratio, QObject *parent)
    : DesktopNotices(parent),
      m_opening(displayName),
      m_ratio(ratio ? std::move(ratio) : std::function<qreal()>(primaryRatio)) {
    m_opening.whenOpened(this, [this] { connectionOpened(); });
}

X11DesktopNotices::~X11DesktopNotices() {
    // Its socket notifier goes before m_opening closes the connection.
    m_replies.reset();
}

void X11DesktopNotices::connectionOpened() {
    const X11Connection &opened = m_opening.get();
    // On failure m_replies stays null and m_ready false, so no reading starts and frames() stays
    // empty.
    if (!opened.connection) {
        m_connectionError = opened.error;
        return;
    }
    m_connection = opened.connection;
    m_root = opened.screen->root;
    m_replies =
        std::make_unique<XcbAsyncReplies>(m_connection, [this](xcb_generic_event_t *event) { handleEvent(event); });
    // Other clients' windows mapping, unmapping and moving on the root.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    internAtoms();
}

QList<QRect> X11DesktopNotices::frames() const {
    QList<QRect> out;
    // The ratio is asked at each call and the stored rectangles stay in pixels, so a change of
    // scale needs no new reading.
    const qreal ratio = m_ratio();
    for (const QRect &frame : m_frames) out.append(toScreenPoints(frame, ratio));
    return out;
}

// Rounds the edges rather than the size: at ratio 2 a rectangle at 101,50 of 300x80 has side edges
// at 50.5 and 200.5, which become 50 and 201, so it is 151 points wide where halving the width
// would give 150.
QRect X11DesktopNotices::toScreenPoints(const QRect &root, qreal ratio) {
    // Written as a negation so that NaN is turned away along with zero and negative ratios.
    if (!(ratio > 0) || ratio == 1.0) return root;
    // Outwards to whole points: a notice is kept clear of whole.
    const int left = int(std::floor(root.x() / ratio));
    const int top = int(std::floor(root.y() / ratio));
    const int right = int(std::ceil((root.x() + root.width()) / ratio));
    const int bottom = int(std::ceil((root.y() + root.height()) / ratio));
    return QRect(left, top, right - left, bottom - top);
}

void X11DesktopNotices::internAtoms() {
    struct Name {
        const char *text;
        xcb_atom_t *atom;
    };
    const Name names[] = {{"_NET_WM_WINDOW_TYPE", &m_typeAtom},
                          {"_NET_WM_WINDOW_TYPE_NOTIFICATION", &m_noticeAtom},
                          {"_NET_CLIENT_LIST", &m_clientListAtom}};
    for (const Name &name : names) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name.text)), name.text);
        // The callback runs after this function has returned, so it takes the member's address by
        // value and not a reference into the local array.
        m_replies->await(cookie.sequence, [atom = name.atom](void *reply) {
            *atom = reply ? static_cast<xcb_intern_atom_reply_t *>(reply)->atom : xcb_atom_t(XCB_ATOM_NONE);
        });
    }
    // Answered after the atoms: the first reading.
    m_replies->await(xcb_get_input_focus(m_connection).sequence, [this](void *) {
        m_ready = m_typeAtom != XCB_ATOM_NONE && m_noticeAtom != XCB_ATOM_NONE;
        rescan();
    });
}

void X11DesktopNotices::handleEvent(xcb_generic_event_t *event) {
    // The top bit marks events sent by another client with SendEvent; without the mask those would
    // match no case.
    switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
            // Any window that shows may be a notice.
            rescan();
            break;
        case XCB_UNMAP_NOTIFY:
            if (m_watched.contains(reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window)) rescan();
            break;
        case XCB_DESTROY_NOTIFY:
            if (m_watched.contains(reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window)) rescan();
            break;
        case XCB_CONFIGURE_NOTIFY:
            // Moves of other windows (a drag sends many) don't matter here.
            if (m_watched.contains(reinterpret_cast<xcb_configure_notify_event_t *>(event)->window)) rescan();
            break;
        default:
            break;
    }
}

void X11DesktopNotices::rescan() {
    if (!m_ready) return;
    // Five events during one reading set the same flag, so finish starts one further reading and
    // not five.
    if (m_scanning) {
        m_scanAgain = true;
        return;
    }
    m_scanning = true;
    auto scan = std::make_shared<Scan>();
    m_replies->await(xcb_query_tree(m_connection, m_root).sequence, [scan](void *reply) {
        if (!reply) return;
        auto *tree = static_cast<xcb_query_tree_reply_t *>(reply);
        const xcb_window_t *children = xcb_query_tree_children(tree);
        scan->children.assign(children, children + xcb_query_tree_children_length(tree));
    });
    const xcb_atom_t clientList = m_clientListAtom;
    m_replies->getProperty(
        m_root, clientList, XCB_ATOM_WINDOW, kMaxClients, [this, scan, clientList](xcb_get_property_reply_t *reply) {
            if (clientList != XCB_ATOM_NONE && reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
                const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
                scan->clients.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
            }
            readWindows(scan);
        });
}

// Each root child and each managed client: whether it shows, its type, and
// where it is on the root.
void X11DesktopNotices::readWindows(const std::shared_ptr<Scan> &scan) {
    // An unframed client is both a root child and in the client list; it is read once, as a root
    // child.
    QSet<xcb_window_t> children(scan->children.begin(), scan->children.end());
    // Root children come first, so an index below their count marks a top-level window: with 5
    // children and 2 further clients, indexes 0 to 4 are top-level and 5 and 6 are not.
    std::vector<xcb_window_t> ids = scan->children;
    for (const xcb_window_t client : scan->clients) {
        if (!children.contains(client)) ids.push_back(client);
    }
    // Sized once before any request, because the callbacks keep pointers to its elements that a
    // later growth would leave dangling; the last callback's share of the scan keeps them alive.
    scan->windows.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        Scan::Window *window = &scan->windows[i];
        window->id = ids[i];
        const bool topLevel = i < scan->children.size();
        if (topLevel) window->topLevel = ids[i];
        m_replies->await(xcb_get_window_attributes(m_connection, ids[i]).sequence, [window](void *reply) {
            const auto *a = static_cast<xcb_get_window_attributes_reply_t *>(reply);
            window->viewable =
                a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        });
        m_replies->getProperty(ids[i], m_typeAtom, XCB_ATOM_ATOM, 32,
                               [window, notice = m_noticeAtom](xcb_get_property_reply_t *reply) {
                                   if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return;
                                   const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
                                   const int count = xcb_get_property_value_length(reply) / 4;
                                   for (int k = 0; k < count; ++k) window->notice |= types[k] == notice;
                               });
        m_replies->await(xcb_get_geometry(m_connection, ids[i]).sequence, [window, topLevel](void *reply) {
            const auto *g = static_cast<xcb_get_geometry_reply_t *>(reply);
            if (!g) return;
            // The server gives the size without the border, which is added on both sides: 300 wide
            // with a border of 2 is 304.
            const int border = g->border_width;
            window->root =
                QRect(topLevel ? g->x : 0, topLevel ? g->y : 0, g->width + 2 * border, g->height + 2 * border);
        });
        if (topLevel) continue;
        // A managed client sits in its frame: where that puts it on the root,
        // and which root child the frame is.
        m_replies->await(xcb_translate_coordinates(m_connection, ids[i], m_root, 0, 0).sequence, [window](void *reply) {
            const auto *t = static_cast<xcb_translate_coordinates_reply_t *>(reply);
            if (!t) return;
            // The geometry callback, which sets the whole rectangle, has run by now; in the other
            // order it would put the position back to 0,0.
            window->root.moveTopLeft(QPoint(t->dst_x, t->dst_y));
            window->topLevel = t->child;
        });
    }
    // Replies come in request order, so when this one arrives the callbacks for all the windows
    // have run.
    m_replies->await(xcb_get_input_focus(m_connection).sequence, [this, scan](void *) { finish(scan); });
}

void X11DesktopNotices::finish(const std::shared_ptr<Scan> &scan) {
    QList<QRect> frames;
    QSet<xcb_window_t> watched;
    for (const Scan::Window &window : scan->windows) {
        // A window whose geometry was not answered still has an empty rectangle and drops out
        // here.
        if (!window.viewable || !window.notice || window.root.isEmpty()) continue;
        frames.append(window.root);
        watched.insert(window.id);
        // The root's events name its direct children, so a managed notice that moves is recognised
        // by its frame.
        if (window.topLevel != XCB_WINDOW_NONE) watched.insert(window.topLevel);
    }
    m_scanning = false;
    m_watched = watched;
    const bool moved = frames != m_frames;
    m_frames = frames;
    // m_scanning is already cleared; otherwise this rescan would only set the flag again.
    if (m_scanAgain) {
        m_scanAgain = false;
        rescan();
    }
    if (moved) Q_EMIT changed();
}
