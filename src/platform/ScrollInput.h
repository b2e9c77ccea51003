#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// The input an automatic Scroll Snip drives while it runs: the pointer, the
// wheel, an invisible shield where the parked pointer rests, the Esc key that
// stops the run, and the window that should receive the scrolling. All
// coordinates are root-window pixels. Called from the capture's background
// thread (one thread at a time); a fake stands in for tests.
class ScrollInput {
public:
    virtual ~ScrollInput() = default;

    // False when input cannot be injected in this session (no XTEST).
    virtual bool isAvailable() const = 0;

    // Brackets one automatic run. Where the desktop hands out input only
    // after asking the user (a Wayland portal's dialog), beginRun() asks and
    // blocks until the answer; false when input was refused, with `cause`
    // for the log. endRun() gives the input back; it is called after every
    // beginRun(), also one that failed.
    virtual bool beginRun(QString *cause) {
        Q_UNUSED(cause);
        return true;
    }
    virtual void endRun() {}

    // Where the pointer is now; none when it cannot be read.
    virtual std::optional<QPoint> pointer() = 0;
    // Moves the pointer, as the user's mouse would.
    virtual void movePointer(const QPoint &root) = 0;
    // Turns the wheel by whole clicks at the pointer: positive towards the
    // end of the page (down), negative towards its top. Returns when every
    // click has been delivered to the display server.
    virtual void wheel(int clicks) = 0;
    // Whether a wheel click sent right after movePointer() reaches the
    // window under the new position. A remote desktop session's compositor
    // picks the window under the pointer on its own schedule, so there the
    // pointer must already rest over the page when the wheel turns.
    virtual bool wheelFollowsPointerAtOnce() const { return true; }
    // Whether the first wheel click after the pointer came to rest over a
    // page may not scroll it. Through a remote desktop session (GNOME) the
    // first click an X client's page gets that way was seen not to scroll it,
    // on every run, while the clicks after it scroll as sent.
    virtual bool firstWheelMayBeLost() const { return false; }
    // Whether a step's clicks reach the page better as one wheel(n) than as
    // n single clicks paced like a turned wheel. A remote desktop session
    // relays each call through the compositor on its own schedule: paced
    // clicks were seen to reach the page in bursts with gaps long enough to
    // look like a page at rest, splitting one step's travel over two.
    virtual bool clicksGoTogether() const { return false; }

    // An input-only window over `root` that takes pointer events there, so
    // the parked pointer hovers over nothing of any application. Replaces a
    // shield shown before; an empty rectangle removes it.
    virtual void showShield(const QRect &root) = 0;
    void removeShield() { showShield({}); }

    // Takes the Esc key for the run (false when another program holds it),
    // then tells whether it was pressed since the last call.
    virtual bool grabEscape() = 0;
    virtual bool escapePressed() = 0;
    virtual void releaseEscape() = 0;

    // The window manager's active window; 0 when none or unknown.
    virtual quint32 activeWindow() = 0;
    // Asks the window manager to activate `window`.
    virtual void activateWindow(quint32 window) = 0;
};
