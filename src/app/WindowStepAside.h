#pragma once

#include <QList>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "platform/RepaintWait.h"

#include <deque>
#include <functional>
#include <memory>

class QWindow;
class WindowWithdrawal;

// Keeps our management windows (the Capture Vault, Preferences, About,
// onboarding, open menus and tooltips) out of screen grabs: before a
// capture they leave the screen, and the grab waits until the display
// server no longer shows them; afterwards they come back where they were,
// in their state and with the focus as it was. The editor, pinned snips and
// the capture cards are the user's content and stay. Main thread only.
class WindowStepAside {
public:
    // The windows of one capture, off the screen while it lives. restore()
    // (or the end of the lease) puts them back.
    class Lease {
    public:
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        void restore();
        // The capture is taken and the lease is only kept a moment longer
        // (until its file is written): a capture that starts meanwhile puts
        // its windows back first and takes them away itself, so none comes
        // back in the middle of that one.
        void yieldToNextCapture() { m_yields = true; }
        // How many windows left the screen (menus and tooltips included).
        int count() const { return m_count; }
        // Whether `window` is one this lease keeps off the screen (a
        // withdrawn window is still shown as far as the toolkit knows).
        bool keepsAway(const QWindow *window) const;

    private:
        friend class WindowStepAside;
        Lease() = default;
        std::unique_ptr<WindowWithdrawal> m_withdrawal;
        QList<QPointer<QWidget>> m_withdrawn;
        // Hidden through the toolkit where the session offers no withdrawal.
        struct Hidden {
            QPointer<QWidget> window;
            QPoint position;
        };
        QList<Hidden> m_hidden;
        QPointer<QWidget> m_active;
        int m_count = 0;
        bool m_restored = false;
        bool m_yields = false;
    };

    // The longest wait for the window manager to unmap the windows (and to
    // show again those an earlier capture just put back): a grab never
    // waits longer, with or without them gone. With the repaint wait below,
    // a capture request goes on within two seconds.
    static constexpr int kUnmapTimeoutMs = 1500;
    // The longest wait, after that, for the windows below to draw what ours
    // uncovered: one that takes longer is grabbed as it is.
    static constexpr int kRepaintTimeoutMs = 500;

    // Whether `window`, a top-level widget of ours, is a management window
    // that leaves the screen for captures (the rule above).
    static bool stepsAside(const QWidget &window);
    // Takes every management window on screen away and hands `then` the
    // lease here, on this thread, once they are off the screen (or the wait
    // ran out) and the windows below have drawn what ours uncovered (up to
    // kRepaintTimeoutMs). Menus and tooltips of ours that closed a moment
    // before (a menu closes before its command runs) are waited for too.
    // The waits for the window manager and for the windows below run off
    // this thread, which keeps answering meanwhile; with nothing to wait
    // for, `then` runs before this returns. One step aside at a time: one
    // asked for during another begins once that one's `then` has run, so
    // back-to-back requests keep their order.
    using LeaseHandler = std::function<void(std::shared_ptr<Lease>)>;
    static void stepAsideThen(LeaseHandler then);
    // From now on, notes where our menus and tooltips stood as they close,
    // for the next step aside. Without it, a window of ours below a menu
    // that started a capture still shows the menu's pixels in the picture:
    // its drawing waits for the thread that takes the capture. Idempotent.
    static void followClosingMenus();
    // How long a closed menu's place is waited for by a capture.
    static constexpr int kClosedMenuMs = 3000;
    // The user asked for `window` while a capture or take keeps it away
    // (a take lasts): it comes back now, the others stay away. True when a
    // lease held it.
    static bool bringBack(QWidget *window);
    // The log line of one step aside: how many windows left, how long that
    // took, and how the windows below repainted.
    static QString stepAsideLogLine(int count, qint64 awayMs, bool gone, const RepaintOutcome &repainted);

private:
    // Where the time of one step aside went, for its log line: opening the
    // display connections its waits watch on, and taking the windows off
    // the screen (the window manager's part included).
    struct StepAsidePhases {
        qint64 connections = 0;
        qint64 offScreen = 0;
        QString text() const;
    };
    // One step aside: the lease, the wait for the windows below (null when
    // there is nothing to wait for) and what its log line says. Shared with
    // the thread that waits; this thread leaves the withdrawal and the
    // repaint wait alone while it does.
    struct Step {
        std::shared_ptr<Lease> lease;
        std::unique_ptr<RepaintWait> repaint;
        StepAsidePhases phases;
        QElapsedTimer timer;
        // Set before the wait for the window manager, read by it.
        QDeadlineTimer unmapBy;
        bool returning = false;
        int closed = 0;
        // Set by the waits.
        bool gone = true;
        RepaintOutcome repainted;
        qint64 away = 0;
        int closedJustBefore = 0;
        bool logged = false;
    };
    struct StepQueue {
        std::deque<LeaseHandler> handlers;
        bool busy = false;
    };
    static StepQueue &stepQueue();
    static void runQueuedSteps();
    // The parts of one step, in order; each wait between them runs off this
    // thread. startStep() closes menus and tooltips and begins the
    // withdrawal of the windows (or hides them where the session has none),
    // takeAwayWindows() takes them off the screen, offScreen() notes the
    // lease and has our windows below draw again, and finishStep() logs it
    // and hands the lease on.
    static void runStep(const std::shared_ptr<Step> &step);
    static void startStep(Step &step);
    static void takeAwayWindows(const std::shared_ptr<Step> &step);
    static void offScreen(const std::shared_ptr<Step> &step);
    static void finishStep(const std::shared_ptr<Step> &step);
    // Runs `wait` on a pool thread, then `next` on this thread through its
    // event loop.
    static void afterWait(std::function<void()> wait, std::function<void()> next);
};
