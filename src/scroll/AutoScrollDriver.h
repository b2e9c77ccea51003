#pragma once

#include "scroll/CaptureContext.h"
#include "scroll/ScrollbarGauge.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <atomic>
#include <deque>
#include <optional>

class ScrollClock;
class ScrollFrameGrabber;
class ScrollInput;

// Thrown out of a wait when the user pressed Esc or the run was told to stop.
struct AutoScrollCancelled {};

// What an automatic capture does to the world: waits, wheel clicks at the
// parked pointer, grabs of the selection, and grabs taken once the page has
// stopped moving. Every wait checks for Esc and the stop flag.
class AutoScrollDriver {
public:
    // A grab taken once two grabs in a row agreed (or the time ran out).
    struct Settled {
        QImage image;
        bool settled = false;
        // The page's scrollbar beside (or in) the area at that moment, when
        // one could be read.
        std::optional<ScrollbarGauge::Thumb> thumb;
    };

    // A page has settled when grabs kSettleGapMs apart have agreed for
    // kStableMs; it gets at most kSettleLimitMs to do so after a scroll. A
    // page still showing what it showed before the scroll must hold still
    // for kReactMs: a busy renderer can take that long to start moving, and
    // two early grabs would agree on the old position. Frames that reach us
    // late (the grabber's frameLag()) add their lag to both waits. Where
    // frames come only as the screen changes (a desktop's screen cast), the
    // page is watched frame by frame instead: it moved once a frame after
    // the clicks shows it moved, and stayed when no such frame came within
    // kReactMs plus the lag, or, once the page has been seen to move, within
    // kReactionMargin times the slowest of the last kRecentReactions moves
    // (at least kReactMs): the lag a loaded desktop has is then known, not
    // assumed, and one slow move (the desktop's first relayed click) does
    // not slow every later step.
    static constexpr int kSettleGapMs = 50;
    static constexpr int kStableMs = 100;
    static constexpr int kReactMs = 400;
    static constexpr int kSettleLimitMs = 2000;
    static constexpr int kReactionMargin = 3;
    static constexpr int kRecentReactions = 4;
    // How much longer than the longest pause between a moving page's frames
    // it must hold still in settleLonger().
    static constexpr int kPauseMargin = 2;

    // `stop` (may be null) ends the run like Esc when it becomes true.
    AutoScrollDriver(ScrollFrameGrabber &grabber, ScrollInput &input, ScrollClock &clock, const CaptureContext &context,
                     const QRectF &captureRect, const std::atomic<bool> *stop);

    // Throws AutoScrollCancelled.
    void pause(int milliseconds);
    // Wheel clicks at the pointer, one each 1/60 s like a quickly turned
    // wheel (all at once where the input says they go together); negative
    // clicks scroll back up.
    void scroll(int clicks);
    // For input whose first wheel click on the page may be lost
    // (ScrollInput::firstWheelMayBeLost): one click down and one up before
    // the first frame, so the run's own clicks all count. Down first: where
    // the first is lost the page ends at most one click above where the
    // user left it, so no row the user saw is missed.
    void primeWheel();
    // Where a step's time went, for the log: sending its wheel clicks; from
    // the last click to the first frame that showed the page move (watched
    // frame by frame only), to the last grab that differed from the one
    // before, and to the grab taken as the page at rest. Read and reset by
    // takeStepTimes().
    struct StepTimes {
        double clicks = 0;
        std::optional<double> moved;
        std::optional<double> lastChange;
        std::optional<double> quiet;
    };
    StepTimes takeStepTimes();
    QImage grab();
    // Grabs until the page holds still (see kStableMs, kReactMs).
    Settled settle();
    // Frames that come only as the screen changes (a desktop's screen cast)
    // come late under load: a page still moving (a browser's smooth
    // scrolling) can look at rest between two of them, and a step taken as
    // done there splits its travel over two steps. A step that moved less
    // than its clicks should have is watched again with settleLonger(),
    // which waits for the page to hold still twice as long as the longest
    // pause seen between its frames while it moved, and as long as its
    // recent moves took to show (the rest of the clicks may be on their
    // way), at least kReactMs.
    bool framesComeLate();
    // What settleLonger() sizes its watch on: the longest pause and the
    // recent moves, or the pauses alone. The first probe's move is the
    // page's first of the run: how late it showed (a browser's first scroll
    // under load, seen: 1.3 s) says nothing of how long the page may pause
    // on its way.
    enum class Stillness { pausesAndMoves, pausesOnly };
    Settled settleLonger(Stillness basis = Stillness::pausesAndMoves);
    // For the log: how long settleLonger() waits for stillness, and what it
    // was based on.
    int longStillnessMs(Stillness basis = Stillness::pausesAndMoves) const;
    int longestPauseMs() const { return m_longestPauseMs; }
    // The slowest of the last kRecentReactions moves; none before the first.
    std::optional<double> slowestRecentReaction() const;
    // Where frames come late: waits as long as for a page slow to react
    // (kReactMs plus the lag), or `allowanceMs` when given, for the page to
    // move from where it last held still, then for it to settle; the page
    // as it was when it did not.
    Settled awaitLateMove(std::optional<int> allowanceMs = std::nullopt);
    // How long a page that showed none of its clicks is watched for before
    // the run takes it as one that does not scroll, where frames come late:
    // a desktop starved of time (seen: a screen cast's first frame 8 s after
    // it started, under a CPU hog) shows a scrolled page seconds late, and a
    // page taken as still is captured as one screen.
    static constexpr int kLastLookMs = 8000;
    // How long a page that showed none of a step's clicks is watched for
    // before the run takes it as at its end, where frames come late:
    // kReactionMargin times the longest a move of this run (its first
    // scroll aside) took from its clicks to its last change on screen, at
    // most kLastLookMs. A desktop that was seen to take seconds to show a
    // move (seen: 9 s for one click under GNOME on a loaded machine) can do
    // so again, and a page taken as at its end then is cut short.
    int lastLookMs() const;
    // Parks the pointer on a spot of `rectPx` whose hover changes nothing
    // compared with `reference` (the selection with the pointer away from
    // it); the spot it chose.
    QPoint parkPointer(const QRect &rectPx, const QImage &reference);
    // Between steps the pointer rests at `away` (outside the area, over the
    // input-only shield): it comes onto the page at `wheelSpot` only for
    // the wheel clicks, so no hover effect, tooltip or address bubble of
    // the page is in a frame. Without `away` it stays at `wheelSpot`.
    void restBetweenSteps(const QPoint &wheelSpot, const std::optional<QPoint> &away);
    // Reads the scrollbar from a strip of the screen around the area's
    // right edge, the monitor's height tall (the bar spans the whole view).
    std::optional<ScrollbarGauge::Thumb> readScrollbar();
    // The world's clock, in seconds.
    double now() const;

private:
    ScrollFrameGrabber &m_grabber;
    ScrollInput &m_input;
    ScrollClock &m_clock;
    const CaptureContext &m_context;
    QRectF m_captureRect;
    const std::atomic<bool> *m_stop;
    // Waits for frames after `mark` until one differs from `before`
    // (true) or none came within the react time (false); `latest` is the
    // newest grab. Throws AutoScrollCancelled.
    bool reactsFrameByFrame(const QImage &before, quint64 mark, QImage &latest,
                            std::optional<int> allowanceMs = std::nullopt);
    void checkCancelled() const;
    // A frame after the clicks showed the page moved: how long that took
    // counts toward the wait for the next clicks.
    void noteReaction();
    // The page showed a change `afterClicks` seconds after the step's clicks.
    void noteMoveShown(double afterClicks);
    // Grabs until the page held still for `stillMs`, or for
    // `stillOnceMovedMs` once it was seen to move on.
    Settled settleFor(int stillMs, std::optional<int> stillOnceMovedMs = std::nullopt);

    QImage m_lastSettled;  // what the page showed when it last held still
    // The source's newest frame before the clicks since the last settle,
    // and when the clicks were sent.
    std::optional<quint64> m_scrollMark;
    double m_scrolledAt = 0;
    // How long the page took from the clicks to a frame showing it moved,
    // the last kRecentReactions times.
    std::deque<double> m_reactions;
    // The longest a desktop's frames held one picture of a page that then
    // moved on, within one step, and when the page was last seen to move
    // since the step's clicks.
    int m_longestPauseMs = 0;
    std::optional<double> m_lastChangeAt;
    bool m_scrolled = false;        // wheel clicks were sent since
    int m_scrolls = 0;              // steps of clicks sent in the run
    double m_slowestMoveShown = 0;  // see lastLookMs()
    StepTimes m_times;
    std::optional<QPoint> m_wheelSpot;
    std::optional<QPoint> m_away;
};
