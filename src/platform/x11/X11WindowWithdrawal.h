#pragma once

#include "platform/WindowWithdrawal.h"
#include "platform/x11/X11SizePin.h"

#include <QDeadlineTimer>
#include <QSize>

#include <xcb/xcb.h>

#include <memory>
#include <vector>

// Withdrawal on X11: each window is unmapped the ICCCM way (an unmap plus
// the synthetic UnmapNotify to the root), so the window manager withdraws
// it and unmaps its frame. The wait watches the frames on a connection of
// its own (the application's events belong to Qt) and ends on their
// UnmapNotify or DestroyNotify, or at the deadline. A window manager
// forgets a withdrawn window's state and place: both are saved first and
// handed back as the window's own properties before it is mapped again. A
// withdrawal soon after a restore first waits for the window manager to
// show the restored windows again.
class X11WindowWithdrawal : public WindowWithdrawal {
public:
    // Null when the application is not on X11. `pinSize`: the window
    // manager decides afresh whether a window mapped again floats (see
    // X11SizePin).
    static std::unique_ptr<X11WindowWithdrawal> create(bool pinSize = false);
    ~X11WindowWithdrawal() override;

    bool begin(const QList<quintptr> &windows) override;
    void waitReturned(QDeadlineTimer deadline) override;
    void takeAway(RepaintWait *uncovering) override;
    bool waitGone(QDeadlineTimer deadline) override;
    void restore() override;
    void keepAway() override { m_restored = true; }
    bool restoreWindow(quintptr window) override;
    int count() const override { return int(m_saved.size()); }

private:
    struct Saved {
        xcb_window_t window = XCB_NONE;
        xcb_window_t frame = XCB_NONE;
        // The client's place on the screen, and its frame's outer corner.
        int16_t x = 0;
        int16_t y = 0;
        int16_t frameX = 0;
        int16_t frameY = 0;
        QSize size;
        std::vector<xcb_atom_t> states;
        // WM_NORMAL_HINTS as the window had them.
        X11SizePin::SizeHints hints = {};
    };

    explicit X11WindowWithdrawal(xcb_connection_t *application);
    // What is needed to give each of `windows` that the server shows now
    // its state and place back, and the active window; all asked at once.
    std::vector<Saved> saveViewable(const QList<quintptr> &windows);
    // Whether the server shows the window now (it and its frame mapped),
    // asked on the watch connection.
    bool isViewable(xcb_window_t window) const;
    // Waits for the frames still in `pending` to leave the screen.
    bool waitUnmapped(std::vector<xcb_window_t> pending, QDeadlineTimer deadline);
    // Waits for `pending` (clients mapped again) to be on screen; events
    // about them arrive on the watch connection.
    bool waitViewable(std::vector<xcb_window_t> pending, QDeadlineTimer deadline);
    // Returns the size hints written (before any pin); asks the server nothing.
    X11SizePin::SizeHints giveBackPlace(const Saved &saved) const;
    // Has the watch connection told of `window`'s structure changes.
    void watch(xcb_window_t window);
    // Maps a withdrawn window again where it was.
    void mapAgain(const Saved &saved) const;

    xcb_connection_t *m_app = nullptr;
    xcb_window_t m_root = XCB_NONE;
    // Taken from the slot at the first withdrawal and given back at the end,
    // with the windows it watches.
    xcb_connection_t *m_watch = nullptr;
    std::vector<xcb_window_t> m_watched;
    xcb_atom_t m_netWmState = XCB_ATOM_NONE;
    xcb_atom_t m_netActiveWindow = XCB_ATOM_NONE;
    xcb_window_t m_activeBefore = XCB_NONE;
    std::vector<Saved> m_saved;
    // The withdrawal under way, between begin() and waitGone(): the windows
    // asked for, those of them a restore put back a moment ago, and the
    // frames whose unmapping is waited for.
    QList<quintptr> m_asked;
    std::vector<xcb_window_t> m_returning;
    std::vector<xcb_window_t> m_leaving;
    // No watch connection could be had: nothing is withdrawn.
    bool m_unwatched = false;
    bool m_restored = false;
    bool m_pinSize = false;
};
