#pragma once

#include "recording/overlays/CountdownOverlayView.h"
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class DelayedTaskScheduler;
class EscapeKeyGrab;
class ScheduledTask;

// The countdown before a take: a full-screen, click-through overlay on the
// primary screen whose number counts down once a second; Esc (grabbed
// from the whole desktop while it counts) cancels it. When the last second
// has passed the overlay is taken off the screen first, and the caller's
// completion runs once the screen below has been repainted, so the take's
// first frame holds nothing of the overlay. The wait for the window
// manager to take it off runs on a pool thread: this one goes on meanwhile.
// Main thread only.
class CountdownOverlayManager : public QObject {
    Q_OBJECT
public:
    struct Services {
        DelayedTaskScheduler &scheduler;
        EscapeKeyGrab *escape = nullptr;  // none: only a new run cancels
        // Whether see-through windows are possible; empty: asks the display.
        std::function<bool()> compositing;
        // The screen frame; empty: the primary screen's (see OverlayGeometry).
        std::function<QRect()> frame;
        // From the overlay's unmapping to the completion: time for the
        // screen below it to be repainted.
        int settleMs = 50;
    };

    explicit CountdownOverlayManager(Services services, QObject *parent = nullptr);
    ~CountdownOverlayManager() override;

    // Shows a countdown from `seconds` and calls `completion` once it has
    // run out. Below 1: `completion` runs at once, before returning. A new
    // run replaces a running one, whose completion is dropped.
    void run(int seconds, std::function<void()> completion);
    // Stops the ticks, releases Esc and closes the window; the completion
    // stays as it is.
    void tearDown();
    // Ends a countdown on screen without its completion (`why` for the
    // log); false when none is on screen.
    bool cancel(const QString &why);

    bool isCounting() const { return m_window != nullptr; }
    // From the first second until the completion has run, or the
    // countdown was cancelled: also while the screen settles after it.
    bool isRunning() const { return m_running; }
    // The number on screen.
    int value() const { return m_value; }
    CountdownOverlayView *window() const { return m_window; }

    // The longest wait for the window manager to take the overlay off the
    // screen once the countdown has run out.
    static constexpr int kLeaveTimeoutMs = 3000;

    // The frame a countdown uses now: the primary screen's, else the
    // first screen's, else 1440 × 900.
    static QRect screenFrame();

Q_SIGNALS:
    void valueChanged(int value);
    // isRunning() changed. Ending is told after the completion has run, so
    // what the completion starts is already under way.
    void runningChanged(bool running);

private:
    void scheduleTick();
    void tick();
    void cancelByEscape(quint64 run);
    void finish();
    // The overlay of run `run` is off the screen (or the wait for it ran
    // out): it goes, and `completion` follows once the screen has settled.
    void left(quint64 run, QPointer<CountdownOverlayView> window, std::function<void()> completion);
    void setRunning(bool running);
    static void close(CountdownOverlayView *window);
    // Runs `wait` on a pool thread, then `next` on this thread through its
    // event loop unless this manager has gone by then.
    void afterWait(std::function<void()> wait, std::function<void()> next);

    Services m_s;
    QPointer<CountdownOverlayView> m_window;
    // Overlays of countdowns that ran out, while they leave the screen.
    QList<QPointer<CountdownOverlayView>> m_leaving;
    std::unique_ptr<ScheduledTask> m_timer;
    std::unique_ptr<ScheduledTask> m_settle;
    std::function<void()> m_completion;
    int m_value = 3;
    quint64 m_run = 0;
    bool m_running = false;
};
