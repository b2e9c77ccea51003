#include "platform/x11/X11RepaintWait.h"

#include "platform/x11/X11ConnectionSlot.h"
#include "platform/x11/XcbReply.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <xcb/damage.h>

#include <poll.h>

#include <algorithm>
#include <utility>

namespace {

// Windows nest a few levels deep (a frame, a client, a toolkit's subwindow);
// deeper ones are taken as drawn by the one found there.
constexpr int kMaxDepth = 6;

// The wait's connection, kept from one snip to the next with DAMAGE set up.
X11ConnectionSlot &connectionSlot() {
    static X11ConnectionSlot slot;
    return slot;
}

}  // namespace

std::unique_ptr<X11RepaintWait> X11RepaintWait::create(bool compositing) {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    const X11ConnectionSlot::Taken taken = connectionSlot().take();
    if (!taken.connection) return nullptr;
    xcb_connection_t *connection = taken.connection;
    if (taken.fresh) {
        // A client asks for the extension's version once, before its first use.
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
        XcbReply<xcb_damage_query_version_reply_t> version(
            damage && damage->present
                ? xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr)
                : nullptr);
        if (!version) {
            // No DAMAGE here: nothing to keep the connection for.
            xcb_disconnect(connection);
            return nullptr;
        }
    }
    return std::unique_ptr<X11RepaintWait>(new X11RepaintWait(x11->connection(), connection, taken.root, compositing));
}

X11RepaintWait::X11RepaintWait(xcb_connection_t *app, xcb_connection_t *connection, xcb_window_t root, bool compositing)
    : m_app(app), m_connection(connection), m_root(root), m_compositing(compositing) {
    const xcb_setup_t *setup = xcb_get_setup(m_app);
    m_ownBase = setup->resource_id_base;
    m_ownMask = setup->resource_id_mask;
    m_damageEvent = xcb_get_extension_data(m_connection, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
    // Every rectangle drawn, as it is drawn: the wait adds them up itself.
    m_damage = xcb_generate_id(m_connection);
    xcb_damage_create(m_connection, m_damage, m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(m_connection);
}

X11RepaintWait::~X11RepaintWait() {
    xcb_damage_destroy(m_connection, m_damage);
    connectionSlot().giveBack(m_connection);
}

void X11RepaintWait::roundTrip() const {
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

bool X11RepaintWait::isOwn(xcb_window_t window) const {
    return (window & ~m_ownMask) == m_ownBase;
}

xcb_window_t X11RepaintWait::topLevelOf(xcb_window_t window) const {
    xcb_window_t current = window;
    for (int depth = 0; depth < 8; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr));
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) return current;
        current = tree->parent;
    }
    return current;
}

std::vector<X11RepaintWait::Child> X11RepaintWait::childrenOf(xcb_window_t parent, const QPoint &origin) const {
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr));
    if (!tree) return {};
    const xcb_window_t *ids = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (int i = 0; i < count; ++i) {
        attributeCookies.push_back(xcb_get_window_attributes(m_connection, ids[i]));
        geometryCookies.push_back(xcb_get_geometry(m_connection, ids[i]));
    }
    std::vector<Child> children;
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, attributeCookies[size_t(i)], nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, geometryCookies[size_t(i)], nullptr));
        if (!attributes || !geometry || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        Child child;
        child.window = ids[i];
        child.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        child.drawsOnExpose = (attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE) != 0;
        const int border = geometry->border_width;
        child.outer = QRect(origin.x() + geometry->x, origin.y() + geometry->y, geometry->width + 2 * border,
                            geometry->height + 2 * border);
        child.inside = child.outer.adjusted(border, border, -border, -border);
        children.push_back(child);
    }
    return children;
}

void X11RepaintWait::noteExposed(const Child &window, QRegion exposed, int depth) {
    // The border is the server's to paint.
    exposed &= QRegion(window.inside);
    if (exposed.isEmpty()) return;
    if (isOwn(window.window)) {
        // Drawn whole by the toolkit, subwindows included.
        m_own.push_back({window.window, exposed, exposed});
        return;
    }
    if (depth < kMaxDepth) {
        const std::vector<Child> children = childrenOf(window.window, window.inside.topLeft());
        // Top first: each subwindow takes what shows of it.
        for (auto child = children.rbegin(); child != children.rend() && !exposed.isEmpty(); ++child) {
            if (!child->viewable) continue;
            const QRegion part = exposed & QRegion(child->outer);
            if (part.isEmpty()) continue;
            noteExposed(*child, part, depth + 1);
            exposed -= QRegion(child->outer);
        }
    }
    if (!exposed.isEmpty() && window.drawsOnExpose) m_below.push_back({window.window, exposed, exposed});
}

void X11RepaintWait::uncover(const QList<quintptr> &windows) {
    if (windows.isEmpty()) return;
    std::vector<xcb_window_t> clients;
    std::vector<xcb_window_t> frames;
    for (const quintptr id : windows) {
        clients.push_back(xcb_window_t(id));
        frames.push_back(topLevelOf(xcb_window_t(id)));
    }
    // Nothing but this connection is served until the windows are gone and
    // the server has painted what they uncovered: the programs below get
    // their exposures, but what they draw comes after.
    xcb_grab_server(m_connection);
    roundTrip();
    // Drawn before the grab: windows uncovered by an earlier call repainting
    // (what is uncovered now is drawn after).
    readDamage();

    const std::vector<Child> tops = childrenOf(m_root, QPoint());
    QRegion coveredBefore;
    QRegion coveredAfter;
    QRegion leaving;
    std::vector<std::pair<Child, QRegion>> exposed;
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
        if (!top->viewable) continue;
        const QRegion shownBefore = QRegion(top->outer) - coveredBefore;
        coveredBefore += QRegion(top->outer);
        if (std::find(frames.begin(), frames.end(), top->window) != frames.end()) {
            leaving += shownBefore;
            continue;
        }
        const QRegion shownAfter = QRegion(top->outer) - coveredAfter;
        coveredAfter += QRegion(top->outer);
        const QRegion uncovered = shownAfter - shownBefore;
        if (!uncovered.isEmpty()) exposed.emplace_back(*top, uncovered);
    }
    for (const auto &[top, region] : exposed) {
        if (m_compositing) {
            // The compositor draws every uncovered pixel from its buffers.
            m_below.push_back({top.window, region, region});
        } else {
            noteExposed(top, region, 0);
        }
    }
    const QRegion desktop = leaving - coveredAfter;
    if (m_compositing && !desktop.isEmpty()) m_below.push_back({m_root, desktop, desktop});

    for (size_t i = 0; i < clients.size(); ++i) {
        // The client first, so a window manager that sees its frame go finds
        // the client already withdrawn from the screen.
        xcb_unmap_window(m_connection, clients[i]);
        if (frames[i] != clients[i]) xcb_unmap_window(m_connection, frames[i]);
    }
    roundTrip();
    // What came now is the server painting backgrounds: not a repaint.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) std::free(event);
    xcb_ungrab_server(m_connection);
    xcb_flush(m_connection);
}

void X11RepaintWait::uncoverAreas(const QList<QRect> &areas) {
    // A compositor draws the screen from the windows' own buffers: what a
    // window left is drawn over already.
    if (m_compositing) return;
    // A stand-in over each area: a window without a background, which
    // paints nothing as it shows (the screen keeps what it shows there),
    // taken off the screen as ours are. The windows below are then told to
    // draw the area again, and what they draw is waited for.
    QList<quintptr> standIns;
    for (const QRect &area : areas) {
        const QRect bounded = area.intersected(QRect(-32768, -32768, 65535, 65535));
        if (bounded.isEmpty()) continue;
        const xcb_window_t standIn = xcb_generate_id(m_connection);
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, standIn, m_root, int16_t(bounded.x()),
                          int16_t(bounded.y()), uint16_t(bounded.width()), uint16_t(bounded.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, standIn);
        standIns.append(standIn);
    }
    if (standIns.isEmpty()) return;
    uncover(standIns);
    for (const quintptr standIn : standIns) xcb_destroy_window(m_connection, xcb_window_t(standIn));
    xcb_flush(m_connection);
}

bool X11RepaintWait::readDamage() {
    bool touched = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const auto *damage = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
        // An earlier wait's damage object may still report on a kept connection.
        if ((event->response_type & 0x7f) == m_damageEvent && damage->damage == m_damage) {
            // Relative to the root: screen coordinates.
            const QRect area(damage->area.x, damage->area.y, damage->area.width, damage->area.height);
            for (Below &below : m_below) {
                if (!below.region.intersects(area)) continue;
                touched = true;
                below.left -= area;
            }
        }
        std::free(event);
    }
    return touched;
}

void X11RepaintWait::drawOwnFirst(const DrawOwn &drawOwn) {
    std::vector<Below> own = std::exchange(m_own, {});
    if (!drawOwn) return;
    for (const Below &window : own) {
        // Waited for before it draws, so none of its drawing is missed.
        m_below.push_back(window);
        if (!drawOwn(window.window, window.region)) m_below.pop_back();
    }
    // What the toolkit drew goes to the server now.
    xcb_flush(m_app);
}

RepaintOutcome X11RepaintWait::waitDrawn(int timeoutMs) {
    RepaintOutcome outcome;
    outcome.windows = int(m_below.size());
    if (m_below.empty()) return outcome;
    QElapsedTimer waited;
    waited.start();
    const QDeadlineTimer deadline(timeoutMs);
    QElapsedTimer quiet;
    quiet.start();
    while (true) {
        if (readDamage()) quiet.restart();
        outcome.late = int(
            std::count_if(m_below.begin(), m_below.end(), [](const Below &below) { return !below.left.isEmpty(); }));
        const qint64 left = deadline.remainingTime();
        if ((outcome.late == 0 && quiet.elapsed() >= kQuietMs) || left <= 0 || xcb_connection_has_error(m_connection))
            break;
        const int step = int(std::min<qint64>(left, outcome.late == 0 ? kQuietMs - quiet.elapsed() : kQuietMs));
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&fd, 1, std::max(step, 1));
    }
    outcome.waitedMs = waited.elapsed();
    return outcome;
}
