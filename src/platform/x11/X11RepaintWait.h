#pragma once

#include "platform/RepaintWait.h"

#include <QRegion>

#include <xcb/xcb.h>

#include <memory>
#include <vector>

// The repaint wait on X11, through the DAMAGE extension on a connection of
// its own (kept for the next wait): a damage object on the root reports every
// drawing on the screen.
//
// The windows leave the screen under a server grab, so nothing else is
// drawn meanwhile: what the server paints itself while they go (the
// backgrounds of the windows below) is told apart from what the programs
// below draw afterwards, once told to. Only what a program will draw is
// waited for: the part of each window below that the withdrawn windows
// covered, where that window (or the subwindow on top there) asked to be
// told of exposures. A window that never asked (a window manager's frame
// painted from its background, a plain coloured window) is complete as the
// server painted it. Windows of this process can't draw while this thread
// waits: they are noted apart and drawn by drawOwnFirst(). Under a
// compositor every uncovered pixel is drawn again by it, so all of them are
// waited for.
class X11RepaintWait : public RepaintWait {
public:
    // Null where the application is not on an X11 display of its own, or
    // the display has no DAMAGE extension.
    static std::unique_ptr<X11RepaintWait> create(bool compositing);
    ~X11RepaintWait() override;

    void uncover(const QList<quintptr> &windows) override;
    void uncoverAreas(const QList<QRect> &areas) override;
    void drawOwnFirst(const DrawOwn &drawOwn) override;
    RepaintOutcome waitDrawn(int timeoutMs) override;

    // The longest quiet time that counts as the end of a repaint: a frame.
    static constexpr int kQuietMs = 17;

private:
    // A window below, what it must draw again and what of that it has not
    // drawn yet, in root coordinates.
    struct Below {
        xcb_window_t window;
        QRegion region;
        QRegion left;
    };
    struct Child {
        xcb_window_t window = XCB_NONE;
        // In root coordinates, border included; the inside without it.
        QRect outer;
        QRect inside;
        bool viewable = false;
        bool drawsOnExpose = false;
    };

    X11RepaintWait(xcb_connection_t *app, xcb_connection_t *connection, xcb_window_t root, bool compositing);
    // The child of the root that holds `window` (its frame).
    xcb_window_t topLevelOf(xcb_window_t window) const;
    // The viewable InputOutput children of `parent`, bottom to top, placed
    // in root coordinates from `origin` (the parent's inside corner).
    std::vector<Child> childrenOf(xcb_window_t parent, const QPoint &origin) const;
    // Notes which of `window`'s subwindows must draw `exposed` (root
    // coordinates) again.
    void noteExposed(const Child &window, QRegion exposed, int depth);
    bool isOwn(xcb_window_t window) const;
    // Reads the damage events that have come and takes what they drew off
    // the regions waited for; true when one touched such a region.
    bool readDamage();
    void roundTrip() const;

    xcb_connection_t *m_app = nullptr;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint32_t m_damage = 0;
    uint8_t m_damageEvent = 0;
    uint32_t m_ownBase = 0;
    uint32_t m_ownMask = 0;
    bool m_compositing = false;
    std::vector<Below> m_below;
    // Windows of this process (top-level, below ours) that must draw again.
    std::vector<Below> m_own;
};
