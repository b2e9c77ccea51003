#include "scroll/AutoScrollDriver.h"

#include "platform/ScrollInput.h"
#include "scroll/FrameCapture.h"
#include "scroll/ScrollClock.h"
#include "support/AppLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Whether two grabs show exactly the same pixels.
bool samePixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    const size_t bytes = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) return false;
    return true;
}

int differingRows(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.format() != b.format()) return std::max(a.height(), b.height());
    const size_t bytes = size_t(a.width()) * size_t(a.depth() / 8);
    int n = 0;
    for (int y = 0; y < a.height(); ++y) n += std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0;
    return n;
}

}  // namespace

AutoScrollDriver::AutoScrollDriver(ScrollFrameGrabber &grabber, ScrollInput &input, ScrollClock &clock,
                                   const CaptureContext &context, const QRectF &captureRect,
                                   const std::atomic<bool> *stop)
    : m_grabber(grabber),
      m_input(input),
      m_clock(clock),
      m_context(context),
      m_captureRect(captureRect),
      m_stop(stop) {}

void AutoScrollDriver::pause(int milliseconds) {
    m_clock.sleep(std::chrono::milliseconds(milliseconds));
    checkCancelled();
}

void AutoScrollDriver::checkCancelled() const {
    if ((m_stop && m_stop->load()) || m_input.escapePressed()) throw AutoScrollCancelled{};
}

void AutoScrollDriver::restBetweenSteps(const QPoint &wheelSpot, const std::optional<QPoint> &away) {
    m_wheelSpot = wheelSpot;
    m_away = away;
    if (m_away) m_input.movePointer(*m_away);
}

void AutoScrollDriver::scroll(int clicks) {
    m_scrolled = m_scrolled || clicks != 0;
    if (clicks == 0) return;
    // Taken before the clicks: a frame of their effect may arrive before
    // they all went out.
    if (!m_scrollMark) m_scrollMark = m_grabber.frameMark();
    // The wheel reaches the window under the pointer: onto the page for the
    // clicks, off it again before anything is grabbed.
    if (m_away && m_wheelSpot) m_input.movePointer(*m_wheelSpot);
    const double sending = now();
    if (m_input.clicksGoTogether()) {
        m_input.wheel(clicks);
    } else {
        const int step = clicks > 0 ? 1 : -1;
        for (int i = 0; i < std::abs(clicks); ++i) {
            if (i > 0) pause(16);
            m_input.wheel(step);
        }
    }
    if (m_away) m_input.movePointer(*m_away);
    m_scrolledAt = now();
    m_lastChangeAt.reset();
    m_times.clicks += m_scrolledAt - sending;
    ++m_scrolls;
}

AutoScrollDriver::StepTimes AutoScrollDriver::takeStepTimes() {
    return std::exchange(m_times, {});
}

void AutoScrollDriver::primeWheel() {
    if (m_away && m_wheelSpot) m_input.movePointer(*m_wheelSpot);
    m_input.wheel(1);
    pause(16);
    m_input.wheel(-1);
    if (m_away) m_input.movePointer(*m_away);
    pause(60);
}

QImage AutoScrollDriver::grab() {
    return FrameCapture::captureFrame(m_grabber, m_context, m_captureRect,
                                      [this](std::chrono::milliseconds pause) { m_clock.sleep(pause); });
}

double AutoScrollDriver::now() const {
    return m_clock.now();
}

// Grabs until grabs in a row show the same pixels for a while: the page has
// finished moving (smooth scrolling, late layout). Right after wheel clicks,
// a page that still shows the frame from before them is given longer, so a
// renderer slow to take the clicks is not taken as a page that did not move.
// A page that never holds still (an animation) gives its last grab after
// kSettleLimitMs, marked unsettled.
AutoScrollDriver::Settled AutoScrollDriver::settle() {
    return settleFor(kStableMs);
}

bool AutoScrollDriver::framesComeLate() {
    return m_grabber.frameMark().has_value();
}

// Once the page moves on, the usual stillness ends the watch: the caller
// checks the travel again and watches once more if it is still short.
AutoScrollDriver::Settled AutoScrollDriver::settleLonger(Stillness basis) {
    return settleFor(longStillnessMs(basis), kStableMs);
}

AutoScrollDriver::Settled AutoScrollDriver::awaitLateMove(std::optional<int> allowanceMs) {
    const std::optional<quint64> mark = m_grabber.frameMark();
    if (!mark || m_lastSettled.isNull()) return settle();
    m_scrolledAt = now();
    QImage latest;
    if (!reactsFrameByFrame(m_lastSettled, *mark, latest, allowanceMs)) {
        if (latest.isNull()) latest = m_lastSettled;
        return {latest, true, readScrollbar()};
    }
    return settleFor(kStableMs);
}

AutoScrollDriver::Settled AutoScrollDriver::settleFor(int stillMs, std::optional<int> stillOnceMovedMs) {
    const QImage before = m_scrolled ? m_lastSettled : QImage();
    const std::optional<quint64> mark = std::exchange(m_scrollMark, std::nullopt);
    m_scrolled = false;
    QImage a = grab();
    if (a.isNull()) return {};
    bool reacted = before.isNull() || !samePixels(a, before);
    if (reacted && mark && !before.isNull()) noteReaction();
    if (!reacted && mark) {
        // No frame showed the page move: it stayed where it was.
        if (!reactsFrameByFrame(before, *mark, a)) {
            if (a.isNull()) return {};
            m_lastSettled = a;
            m_times.quiet = now() - m_scrolledAt;
            return {a, true, readScrollbar()};
        }
        reacted = true;
    }
    int stable = 0;
    bool movedOn = false;
    const int lag = int(m_grabber.frameLag().count());
    const bool byFrames = m_grabber.frameMark().has_value();
    for (int waited = 0; waited < kSettleLimitMs + lag; waited += kSettleGapMs) {
        pause(kSettleGapMs);
        QImage b = grab();
        if (b.isNull()) return {};
        if (samePixels(a, b)) {
            stable += kSettleGapMs;
            const int needed = !reacted ? kReactMs + lag : movedOn ? stillOnceMovedMs.value_or(stillMs) : stillMs;
            if (stable >= needed) {
                m_lastSettled = b;
                m_times.quiet = now() - m_scrolledAt;
                return {b, true, readScrollbar()};
            }
        } else {
            m_times.lastChange = now() - m_scrolledAt;
            noteMoveShown(*m_times.lastChange);
            // A page that moved on after holding still: how long a desktop's
            // frames may pause while the page still moves, counted from its
            // last move since the clicks (a longer watch after a step taken
            // as done holds the pause's start).
            if (reacted && byFrames) {
                const int held = m_lastChangeAt ? int(std::lround((now() - *m_lastChangeAt) * 1000)) : stable;
                if (stable > 0 || held > kSettleGapMs) m_longestPauseMs = std::max(m_longestPauseMs, held);
            }
            if (reacted) m_lastChangeAt = now();
            stable = 0;
            movedOn = true;
            reacted = true;
        }
        a = std::move(b);
    }
    m_lastSettled = a;
    return {a, false, readScrollbar()};
}

// Frames after the clicks that still show the page as it was (composed
// before them, or of something else on the monitor) are waited past; each
// wait is short so Esc is heard.
bool AutoScrollDriver::reactsFrameByFrame(const QImage &before, quint64 mark, QImage &latest,
                                          std::optional<int> allowanceMs) {
    const double assumed = (kReactMs + m_grabber.frameLag().count()) / 1000.0;
    const std::optional<double> recent = slowestRecentReaction();
    const double known = recent ? std::max(kReactMs / 1000.0, kReactionMargin * *recent) : assumed;
    const double deadline = m_scrolledAt + (allowanceMs ? *allowanceMs / 1000.0 : std::min(assumed, known));
    quint64 seen = mark;
    for (;;) {
        checkCancelled();
        const int left = int(std::ceil((deadline - now()) * 1000));
        if (left <= 0) return false;
        const int chunk = std::min(left, kSettleGapMs);
        const double asked = now();
        if (!m_grabber.waitForFrameAfter(seen, std::chrono::milliseconds(chunk))) {
            // A source that answers at once (its stream gone) is not asked
            // again and again.
            const int spent = int((now() - asked) * 1000);
            if (spent < chunk) m_clock.sleep(std::chrono::milliseconds(chunk - spent));
            continue;
        }
        const std::optional<quint64> newest = m_grabber.frameMark();
        if (!newest) return false;
        seen = *newest;
        latest = grab();
        if (latest.isNull()) return false;
        if (!samePixels(latest, before)) {
            noteReaction();
            return true;
        }
    }
}

// Twice the longest pause seen between a moving page's frames, and as long
// as its recent moves took to show, at least kReactMs; never longer than a
// page slow to react is waited for. The wait for a reaction's margin is not
// asked for here: the page has moved already, and a late frame of the rest
// that this misses is caught by the next step, whose rows tell its travel.
int AutoScrollDriver::longStillnessMs(Stillness basis) const {
    const int reaction =
        basis == Stillness::pausesOnly ? 0 : int(std::lround(slowestRecentReaction().value_or(0.0) * 1000));
    const int needed = std::max({kReactMs, kPauseMargin * m_longestPauseMs, reaction});
    return std::min(needed, kReactMs + int(m_grabber.frameLag().count()));
}

void AutoScrollDriver::noteMoveShown(double afterClicks) {
    // The run's first clicks are the page's first scroll: how late that
    // showed says nothing of the desktop's later moves.
    if (m_scrolls > 1) m_slowestMoveShown = std::max(m_slowestMoveShown, afterClicks);
}

int AutoScrollDriver::lastLookMs() const {
    return std::min(kLastLookMs, int(std::lround(kReactionMargin * m_slowestMoveShown * 1000)));
}

std::optional<double> AutoScrollDriver::slowestRecentReaction() const {
    if (m_reactions.empty()) return std::nullopt;
    return *std::max_element(m_reactions.begin(), m_reactions.end());
}

void AutoScrollDriver::noteReaction() {
    const double took = now() - m_scrolledAt;
    m_times.moved = took;
    m_times.lastChange = took;
    noteMoveShown(took);
    m_lastChangeAt = now();
    m_reactions.push_back(took);
    if (m_reactions.size() > size_t(kRecentReactions)) m_reactions.pop_front();
}

// The strip reaches a little into the area (a selection that takes in the
// window's own scrollbar) and a little past it (the bar beside the page),
// over the monitor's whole height. One grab, no retry: a reading is extra
// evidence, and a failed grab just gives none.
std::optional<ScrollbarGauge::Thumb> AutoScrollDriver::readScrollbar() {
    const QRectF monitor = m_context.displayBounds.isEmpty() ? m_captureRect : m_context.displayBounds;
    const double inside = std::min(32.0, m_captureRect.width() / 4);
    const double left = m_captureRect.right() - inside;
    const double right = std::min(monitor.right(), m_captureRect.right() + 64.0);
    if (right - left < 4 || monitor.height() < 32) return std::nullopt;
    const QRectF strip(left, monitor.top(), right - left, monitor.height());
    const QImage image = m_grabber.captureImageFast(m_context, strip);
    if (image.isNull()) return std::nullopt;
    const double scale = double(image.height()) / strip.height();
    const int areaTop = int(std::floor((m_captureRect.top() - strip.top()) * scale));
    const int areaBottom = int(std::ceil((m_captureRect.bottom() - strip.top()) * scale));
    return ScrollbarGauge::read(image, areaTop, areaBottom);
}

// The pointer is parked once, over the page but not over a link, whose
// address bubble would be captured: the wheel reaches the window under the
// pointer, and the pointer stays there until the end.
QPoint AutoScrollDriver::parkPointer(const QRect &r, const QImage &reference) {
    const int inset = std::min(6, std::max(1, std::min(r.width(), r.height()) / 4));
    // The page's margins first: content passing under the pointer while the
    // page scrolls (a code block, a link) has hover effects of its own.
    const QPoint spots[] = {{r.left() + inset, r.center().y()},
                            {r.right() - inset, r.center().y()},
                            {r.left() + inset, r.top() + inset},
                            {r.right() - inset, r.bottom() - inset},
                            r.center(),
                            {r.center().x(), r.top() + inset},
                            {r.center().x(), r.bottom() - inset}};
    QPoint best = spots[0];
    int bestRows = std::numeric_limits<int>::max();
    for (const QPoint &spot : spots) {
        m_input.movePointer(spot);
        pause(250);  // hover effects (an address bubble) come after a moment
        const Settled s = settle();
        if (s.image.isNull()) continue;
        const int rows = differingRows(reference, s.image);
        if (rows < bestRows) {
            best = spot;
            bestRows = rows;
        }
        if (rows == 0) break;
    }
    if (bestRows > 0) {
        m_input.movePointer(best);
        logg(LogArea::capture,
             QStringLiteral("auto capture — every spot over the page changes %1 rows under the pointer; parked on the "
                            "quietest")
                 .arg(bestRows == std::numeric_limits<int>::max() ? -1 : bestRows));
        pause(250);
    }
    return best;
}
