#pragma once

#include "SyntheticPage.h"

#include "platform/ScrollInput.h"
#include "scroll/ManualScrollCapture.h"
#include "scroll/ScrollAreaSelector.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollFrameGrabber.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A simulated desktop for the Scroll Snip engine: a page (SyntheticPage)
// shown at `pageRect` (root pixels = points, scale 1) that the wheel scrolls
// `pixelsPerClick` per click while the pointer is over it. Grabs paint the
// page at its current offset; a clock that only moves when the run pauses.
struct ScrollWorld : ScrollFrameGrabber, ScrollInput, ScrollClock {
    explicit ScrollWorld(const SyntheticPageSpec &spec, int pixelsPerClick)
        : page(spec), pixelsPerClick(pixelsPerClick) {
        pageRect = QRect(QPoint(300, 200), QSize(page.frameWidth(), page.frameHeight()));
    }

    SyntheticPage page;
    QRect pageRect;
    QRect screen{0, 0, 1920, 1080};
    int pixelsPerClick;
    // Clicks the page ignores before it starts scrolling (a page still
    // loading, or the first click relayed by a remote desktop session).
    int ignoredClicks = 0;
    // What the input says of its first click and of a step's clicks
    // (ScrollInput::firstWheelMayBeLost, clicksGoTogether): a remote desktop.
    bool remoteDesktop = false;
    // Grabs that fail: the first one from this grab on (0-based), or never.
    int failFromGrab = -1;
    // Esc is pressed once this many clicks were turned (never when -1).
    int escapeAfterClicks = -1;
    bool animated = false;  // a spinner that changes every grab (a model can't be read)
    // Whatever lies under the pointer shows a hover state (a highlighted
    // line, a link's underline) wherever it is on the page.
    bool hoverEverywhere = false;
    bool inputRefused = false;  // the desktop refuses input for the run (a portal's dialog)
    // A fixed header's shadow: this many rows of the page just below the
    // header are drawn darker, fading out downwards. They move under the
    // shadow, so no two frames show them alike in place: a band of fixed
    // rows measured from the frames ends above it.
    int headerShade = 0;
    // Grabs show the page as it was this long ago (a screen cast's frames),
    // and the lag the grabber owns up to.
    double lagSeconds = 0;
    std::chrono::milliseconds reportedLag{0};
    // Frames come only as the page changes, numbered (a screen cast): each
    // move of the page is one frame, arriving `lagSeconds` after it.
    bool framesOnChange = false;
    int frameWaits = 0;  // waits for a frame that came, or timed out
    // The page's first move comes this much after its click (a desktop
    // slow to relay its first click), later ones at once.
    double firstMoveDelay = 0;
    // A call of wheel() (1-based) whose clicks from `fromClick` on
    // (0-based) show `delay` seconds after them (a desktop that stalls
    // mid-run); every later click shows after them, in order.
    struct LateCall {
        int call = 0;
        int fromClick = 0;
        double delay = 0;
    };
    std::vector<LateCall> lateWheelCalls;

    std::mutex mutex;
    int offset = 0;
    int clicks = 0;
    int wheelCalls = 0;
    int grabs = 0;
    // The fake clock at the last grab of the page: where a run's own steps
    // end. After it, the wait for the motion model's fit polls a real thread,
    // which moves the fake clock as far as the machine is slow.
    double lastGrabAt = 0;
    QPoint pointerAt{5, 5};
    std::vector<QPoint> pointerMoves;
    std::vector<QRect> shields;
    std::vector<int> grabbedOffsets;
    bool escapeGrabbed = false;
    int runsBegun = 0;
    int runsEnded = 0;
    quint32 activated = 0;
    double time = 1000.0;
    std::vector<std::pair<double, int>> moves;  // when the offset changed, and to what

    // The offset a grab shows now.
    int shownOffset() const {
        int shown = 0;
        for (const auto &[when, to] : moves)
            if (when <= time - lagSeconds) shown = to;
        return lagSeconds > 0 ? shown : offset;
    }

    // ScrollFrameGrabber
    QImage captureImageFast(const CaptureContext &, const QRectF &rect) override {
        std::lock_guard lock(mutex);
        // Grabs of anything but the page (the strip where a scrollbar would
        // be) show nothing to read and are not counted.
        if (rect.toAlignedRect() != pageRect) return {};
        const int index = grabs++;
        if (failFromGrab >= 0 && index >= failFromGrab) return {};
        const int shown = shownOffset();
        QImage frame = page.frame(shown);
        if (animated) {
            QImage copy = frame.copy();
            const int size = 24;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    copy.setPixel(copy.width() - size - 4 + x, copy.height() / 2 + y,
                                  qRgb((index * 53 + x * 7) & 255, (index * 97 + y * 5) & 255, (index * 31) & 255));
            frame = copy;
        }
        if (headerShade > 0) {
            QImage copy = frame.copy();
            shade(copy, page.headerPx(), headerShade);
            frame = copy;
        }
        if (hoverEverywhere && pageRect.contains(pointerAt)) {
            QImage copy = frame.copy();
            const QPoint at = pointerAt - pageRect.topLeft();
            for (int y = std::max(0, at.y() - 9); y < std::min(copy.height(), at.y() + 9); ++y)
                for (int x = std::max(0, at.x() - 4); x < std::min(copy.width(), at.x() + 5); ++x)
                    copy.setPixel(x, y, qRgb(255, 204, 0));
            frame = copy;
        }
        grabbedOffsets.push_back(shown);
        lastGrabAt = time;
        return frame;
    }
    std::chrono::milliseconds frameLag() const override { return reportedLag; }
    std::optional<quint64> frameMark() override {
        std::lock_guard lock(mutex);
        if (!framesOnChange) return std::nullopt;
        return quint64(std::count_if(moves.begin(), moves.end(),
                                     [&](const auto &move) { return move.first <= time - lagSeconds; }));
    }
    // The clock runs on to the next frame's arrival, or by `timeout`.
    bool waitForFrameAfter(quint64 mark, std::chrono::milliseconds timeout) override {
        std::lock_guard lock(mutex);
        ++frameWaits;
        const double until = time + timeout.count() / 1000.0;
        if (framesOnChange && mark < moves.size() && moves[mark].first + lagSeconds <= until) {
            time = std::max(time, moves[mark].first + lagSeconds);
            return true;
        }
        time = until;
        return false;
    }

    // Darkens `rows` rows of `image` from `top` down, less and less (the
    // header's shadow).
    static void shade(QImage &image, int top, int rows) {
        for (int y = top; y < std::min(image.height(), top + rows); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            const int keep = 160 + 90 * (y - top) / rows;  // of 256
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(qRed(line[x]) * keep / 256, qGreen(line[x]) * keep / 256, qBlue(line[x]) * keep / 256);
        }
    }

    // ScrollInput
    bool isAvailable() const override { return true; }
    bool beginRun(QString *cause) override {
        ++runsBegun;
        if (inputRefused && cause) *cause = QStringLiteral("refused by the user");
        return !inputRefused;
    }
    void endRun() override { ++runsEnded; }
    std::optional<QPoint> pointer() override {
        std::lock_guard lock(mutex);
        return pointerAt;
    }
    void movePointer(const QPoint &root) override {
        std::lock_guard lock(mutex);
        pointerAt = root;
        pointerMoves.push_back(root);
    }
    void wheel(int n) override {
        std::lock_guard lock(mutex);
        ++wheelCalls;
        for (int i = 0; i < std::abs(n); ++i) {
            ++clicks;
            if (!pageRect.contains(pointerAt)) continue;  // the wheel goes to what is under the pointer
            if (clicks <= ignoredClicks) continue;
            offset = std::clamp(offset + (n > 0 ? pixelsPerClick : -pixelsPerClick), 0, page.maxOffset());
            // A desktop relays clicks in order: none shows before a late one.
            double shows = time + (moves.empty() ? firstMoveDelay : 0);
            for (const LateCall &late : lateWheelCalls)
                if (late.call == wheelCalls && i >= late.fromClick) shows += late.delay;
            moves.emplace_back(moves.empty() ? shows : std::max(shows, moves.back().first), offset);
        }
    }
    bool firstWheelMayBeLost() const override { return remoteDesktop; }
    bool clicksGoTogether() const override { return remoteDesktop; }
    void showShield(const QRect &root) override {
        std::lock_guard lock(mutex);
        shields.push_back(root);
    }
    bool grabEscape() override {
        escapeGrabbed = true;
        return true;
    }
    bool escapePressed() override {
        std::lock_guard lock(mutex);
        return escapeAfterClicks >= 0 && clicks >= escapeAfterClicks;
    }
    void releaseEscape() override { escapeGrabbed = false; }
    quint32 activeWindow() override { return 42; }
    void activateWindow(quint32 window) override { activated = window; }

    // ScrollClock
    double now() override {
        std::lock_guard lock(mutex);
        return time;
    }
    void sleep(std::chrono::milliseconds pause) override {
        {
            std::lock_guard lock(mutex);
            time += pause.count() / 1000.0;
        }
        std::this_thread::yield();
    }

    // The page's frames at the offsets grabbed, each once, in order, up to
    // the page's end: the frames a run keeps (grabs on the way back up from
    // the end, which place the last step, are no frames of the image).
    std::vector<int> distinctOffsets() {
        std::lock_guard lock(mutex);
        std::vector<int> out;
        for (int o : grabbedOffsets) {
            if (!out.empty() && out.back() == page.maxOffset()) break;
            if (out.empty() || out.back() != o) out.push_back(o);
        }
        return out;
    }
    CaptureContext context() const {
        CaptureContext c;
        c.displayName = QStringLiteral("screen");
        c.displayBounds = screen;
        c.scale = 1.0;
        return c;
    }
    ScrollSelectionResult selection() const { return ScrollSelectionResult::of(QRectF(pageRect)); }
};

// Answers every selection with a fixed area (or none), on a later turn.
struct FakeSelector : ScrollAreaSelector {
    std::optional<ScrollSelectionResult> answer;
    QStringList hints;
    int raised = 0;
    bool hold = false;  // keep the selection open until the test answers
    Completion pending;

    void select(const QString &hint, Completion completion) override {
        hints << hint;
        if (hold) {
            pending = std::move(completion);
            return;
        }
        QTimer::singleShot(0, [completion, a = answer] { completion(a); });
    }
    void raise() override { ++raised; }
};

struct FakeManual : ManualScrollCapture {
    struct Start {
        CaptureContext context;
        QRectF rect;
        quint32 targetWindow = 0;
    };
    std::vector<Start> starts;
    Completion completion;
    Progress progress;
    void start(const Request &request, Progress p, Completion c) override {
        starts.push_back({request.context, request.captureRect, request.targetWindow});
        progress = std::move(p);
        completion = std::move(c);
    }
};
