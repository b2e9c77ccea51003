#pragma once

#include <QList>
#include <QRegion>
#include <QtGlobal>

#include <functional>

// What a wait for the screen to be drawn again found.
struct RepaintOutcome {
    // Windows below that had to draw part of what was uncovered.
    int windows = 0;
    // Of those, the ones that had not drawn all of it when the wait ended
    // (they never repaint, or not within the bound).
    int late = 0;
    qint64 waitedMs = 0;
    bool complete() const { return late == 0; }
};

// Where a desktop keeps no copy of covered windows (X11 without a
// compositor), a window that leaves the screen leaves its area to the
// programs below, which draw it again only once told, in their own time (a
// browser's GPU process takes a frame or ten). A grab taken before then
// shows a blank block where the window stood. This takes some of our
// windows off the screen in one step, notes which windows below must draw
// what they uncover, and waits until they have: the screen drawn there
// again and then quiet for a frame. Windows that a compositor shows are
// drawn by it from their own buffers, so the wait is short there. One
// instance serves one capture; main thread only.
class RepaintWait {
public:
    virtual ~RepaintWait() = default;

    // Takes `windows` (top-level windows of ours that the server shows, with
    // their window manager frames) off the screen now, and notes what the
    // windows below must draw again. May be called more than once; earlier
    // uncovered areas stay waited for.
    virtual void uncover(const QList<quintptr> &windows) = 0;
    // Notes `areas` (screen pixels) that windows of ours left a moment ago,
    // before this wait began (a menu closes before its command runs): what
    // the screen shows there may still be their pixels, which the windows
    // below (ours among them, whose drawing waits for this thread) have not
    // drawn over yet. They are told to draw those areas again now, as if a
    // window of ours left them now, and wait() waits for that too.
    virtual void uncoverAreas(const QList<QRect> &areas) = 0;
    // Draws `uncovered` (screen pixels) of `window`, a top-level window of
    // this process that stays on screen below ours, again now, on this
    // thread; false when it can't (not a window it knows).
    using DrawOwn = std::function<bool(quintptr window, const QRegion &uncovered)>;
    // Returns once every window below has drawn what was uncovered and the
    // screen there has been quiet for a frame, or after `timeoutMs`; the
    // windows then still late are counted. Windows of this process can't
    // draw while this thread waits: `drawOwn` draws them first, and what it
    // drew is waited for like the rest; without it they are left as they are.
    RepaintOutcome wait(int timeoutMs, const DrawOwn &drawOwn = {}) {
        drawOwnFirst(drawOwn);
        return waitDrawn(timeoutMs);
    }
    // wait() in its two halves, for a caller whose thread must keep
    // answering meanwhile: drawOwnFirst() on this thread, then waitDrawn()
    // on any one other thread (it watches a display connection of its own
    // and touches nothing else), before the next call on this thread.
    virtual void drawOwnFirst(const DrawOwn &drawOwn) = 0;
    virtual RepaintOutcome waitDrawn(int timeoutMs) = 0;
};
