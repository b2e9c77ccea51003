/*
 * Lists the root's visible children, front first, with their outer rectangles. Each call takes the
 * display from its opening, asks for the tree, then sends the attribute and geometry requests for
 * all children before reading the replies in the same order. Without a working display or a tree
 * the list is empty.
 */
#include "platform/x11/X11TopLevelWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

// An open display is wrapped so that both constructors feed the same member; a null one stays
// null.
X11TopLevelWindows::X11TopLevelWindows(std::shared_ptr<X11Display> display)
    : m_display(display ? std::make_shared<X11DisplayOpening>(std::move(display)) : nullptr) {}

X11TopLevelWindows::X11TopLevelWindows(std::shared_ptr<X11DisplayOpening> display) : m_display(std::move(display)) {}

QList<WindowFrame> X11TopLevelWindows::frontToBack() {
    QList<WindowFrame> out;
    const std::shared_ptr<X11Display> display = m_display ? m_display->get() : nullptr;
    if (!display || !display->error().ok()) return out;
    xcb_connection_t *c = display->connection();
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, display->root()), nullptr);
    if (!tree) return out;
    // Points into the tree reply, which must therefore outlive both loops.
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);

    // All requests first, then the replies: one round trip instead of two
    // per window, which matters on a desktop with a hundred windows.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(count);
    std::vector<xcb_get_geometry_cookie_t> geometries(count);
    for (int i = 0; i < count; ++i) {
        attributes[i] = xcb_get_window_attributes(c, children[i]);
        geometries[i] = xcb_get_geometry(c, children[i]);
    }
    for (int i = 0; i < count; ++i) {
        // Null when the window was destroyed after the tree was read; it is then skipped.
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, attributes[i], nullptr);
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, geometries[i], nullptr);
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
            g->width > 0 && g->height > 0) {
            const int border = g->border_width;
            // X sizes leave out the border: 100 wide with a border of 2 gives 104. Prepending
            // turns bottom-to-top into front first.
            out.prepend({children[i], QRect(g->x, g->y, g->width + 2 * border, g->height + 2 * border)});
        }
        std::free(a);
        std::free(g);
    }
    std::free(tree);
    return out;
}
