#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QtGlobal>

class RepaintWait;

// Takes some of our top-level windows off the screen for a moment (a screen
// grab that must not show them) and puts them back as they were: at their
// place, in their state, with the focus where it was. The windows stay
// "shown" for the toolkit meanwhile, so nothing inside them is reset the
// way closing a window resets it. One instance serves one withdrawal.
class WindowWithdrawal {
public:
    virtual ~WindowWithdrawal() = default;

    // Withdraws those of `windows` (top-level) that the display server shows
    // from the window manager, and returns once it shows none of them (their
    // frames are unmapped), or after `timeoutMs`. A window it doesn't show
    // (minimised, on another desktop's hidden frame) is left alone. False
    // when the wait ran out or a window could not be withdrawn; the windows
    // taken are put back by restore() either way. With `uncovering`, the
    // windows leave the screen through it (their state saved first), so it
    // can wait for what they uncover to be drawn again.
    bool withdraw(const QList<quintptr> &windows, int timeoutMs, RepaintWait *uncovering = nullptr) {
        // One bound for both waits: a capture asked for answers in time.
        const QDeadlineTimer deadline(timeoutMs);
        if (begin(windows)) waitReturned(deadline);
        takeAway(uncovering);
        return waitGone(deadline);
    }
    // withdraw() in its parts, for a caller whose thread must keep answering
    // while the window manager works: begin() and takeAway() on this
    // thread, each wait on any one other thread (it watches a display
    // connection of its own and touches nothing else) before the next call
    // on this thread. begin() notes `windows` and returns true when some of
    // them were put back a moment ago and may not be on screen again yet:
    // waitReturned() waits for those, or they would be left alone now and
    // show up a moment later. takeAway() takes those the server shows off
    // the screen; waitGone() returns what withdraw() returns.
    virtual bool begin(const QList<quintptr> &windows) = 0;
    virtual void waitReturned(QDeadlineTimer deadline) = 0;
    virtual void takeAway(RepaintWait *uncovering) = 0;
    virtual bool waitGone(QDeadlineTimer deadline) = 0;
    // Puts back one withdrawn window now (the user asked to see it), the
    // others staying away; false when this withdrawal doesn't hold it.
    virtual bool restoreWindow(quintptr window) = 0;
    // How many windows the last withdraw() took off the screen.
    virtual int count() const = 0;
    // Maps the withdrawn windows again where they were, with their window
    // manager state (maximised, on top …), and gives the focus back to the
    // window that had it before withdraw(). Once; later calls do nothing.
    virtual void restore() = 0;
    // The withdrawn windows stay away for good (they are being closed):
    // nothing is mapped again, now or when this is destroyed.
    virtual void keepAway() = 0;
};
