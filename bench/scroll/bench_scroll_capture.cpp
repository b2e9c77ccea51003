// Benchmark of automatic Scroll Snips on a real X display (run under the
// test session's Xvfb): a window painting a synthetic page of ten screens
// scrolls an odd 39 pixels per wheel click, plain, with sticky bands and
// with a spinner that changes all the time. No Linux tool captures scrolling
// pages, so each figure is a ratio to a limit measured in the same run:
//  - pixel-exact share of the stitched rows (goal 100 %);
//  - frames per second and the time for the ten-screen page;
//  - total time ÷ the fixed pauses of the run (sleeps the capture asks for);
//  - one frame grab ÷ a raw shared-memory grab of the same rectangle;
//  - peak memory of the process.

#include "ScrollFixtureWindow.h"
#include "SyntheticPage.h"

#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11ScrollInput.h"
#include "scroll/AutoScrollCapture.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollClock.h"
#include "support/AppLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

namespace {

// The steady clock, adding up the pauses the run asks for.
struct CountingClock : SteadyScrollClock {
    double paused = 0.0;
    void sleep(std::chrono::milliseconds pause) override {
        paused += pause.count() / 1000.0;
        SteadyScrollClock::sleep(pause);
    }
};

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The whole page as a perfect capture shows it: header, all content, footer.
QImage wholePage(const SyntheticPage &page) {
    const QImage first = page.frame(0);
    const QImage last = page.frame(page.maxOffset());
    QImage out(page.frameWidth(), page.headerPx() + page.content().height() + page.footerPx(), QImage::Format_RGB32);
    QPainter painter(&out);
    painter.drawImage(0, 0, first.copy(0, 0, first.width(), page.headerPx()));
    painter.drawImage(0, page.headerPx(), page.content());
    painter.drawImage(0, out.height() - page.footerPx(),
                      last.copy(0, last.height() - page.footerPx(), last.width(), page.footerPx()));
    return out;
}

// Rows equal to the expected image, outside the columns in `skip`.
double exactShare(const QImage &got, const QImage &want, std::pair<int, int> skip) {
    if (got.isNull() || got.width() != want.width()) return 0.0;
    const QImage a = got.convertToFormat(QImage::Format_RGB32), b = want.convertToFormat(QImage::Format_RGB32);
    int same = 0;
    const int rows = std::min(a.height(), b.height());
    for (int y = 0; y < rows; ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        bool equal = true;
        for (int x = 0; x < a.width() && equal; ++x) {
            if (x >= skip.first && x < skip.second) continue;
            equal = (p[x] & 0xffffff) == (q[x] & 0xffffff);
        }
        same += equal;
    }
    return double(same) / double(std::max(a.height(), b.height()));
}

void runCase(const char *name, const SyntheticPageSpec &spec, bool animated) {
    SyntheticPage page(spec);
    const QPoint at(300, 150);
    ScrollFixtureWindow window(page, at, 39, animated);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "%s: the window was not shown\n", name);
    QTest::qWait(100);

    X11ScrollInput input;
    ScreenScrollFrameGrabber frames([] {
        return std::make_unique<X11ScreenGrabber>(
            X11ScreenGrabber::Options{{}, true, [](const MonitorInfo &) { return 1.0; }});
    });
    CountingClock clock;
    AutoScrollCapture capture({frames, input, clock});
    CaptureContext context;
    context.displayBounds = QRectF(0, 0, 1920, 1080);
    context.scale = 1.0;
    const QRectF rect(QPointF(at), QSizeF(page.frameWidth(), page.frameHeight()));
    std::atomic<int> kept{0};
    std::optional<ScrollOutcome<QImage>> outcome;
    std::atomic<bool> done{false};
    const double start = clock.now();
    // The window paints on this thread while the capture scrolls it.
    std::thread run([&] {
        outcome = capture.run({context, ScrollSelectionResult::of(rect), false, start}, [&](int k, int) { kept = k; });
        done = true;
    });
    while (!done) QTest::qWait(5);
    run.join();
    const double total = clock.now() - start;

    // One grab through the frame grabber against a raw shared-memory grab.
    X11ScreenGrabber raw({{}, true, [](const MonitorInfo &) { return 1.0; }});
    auto stream = raw.openStream(GrabTarget::ofArea(rect.toRect()), false);
    // Both warm: their shared memory is mapped before the timing.
    stream->grabFrame();
    frames.captureImageFast(context, rect);
    QElapsedTimer timer;
    const int rounds = 60;
    timer.start();
    for (int i = 0; i < rounds; ++i) stream->grabFrame();
    const double rawMs = timer.nsecsElapsed() / 1e6 / rounds;
    timer.restart();
    for (int i = 0; i < rounds; ++i) frames.captureImageFast(context, rect);
    const double grabMs = timer.nsecsElapsed() / 1e6 / rounds;

    const int spinner = page.frameWidth() - 40;
    const double share = outcome->ok() ? exactShare(outcome->value(), wholePage(page),
                                                    animated ? std::pair{spinner, spinner + 24} : std::pair{0, 0})
                                       : 0.0;
    std::printf(
        "%-14s %s  pixel-exact %.1f %%  frames %d  %.1f frames/s  %.2f s for 10 screens  "
        "time/pauses %.2f  grab %.2f ms / raw %.2f ms = %.2f  peak %.0f MiB\n",
        name, outcome->ok() ? "ok  " : "FAIL", share * 100.0, kept.load(), kept / total, total, total / clock.paused,
        grabMs, rawMs, grabMs / rawMs, peakMiB());
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (!SyntheticPage::loadFont()) {
        std::fprintf(stderr, "DejaVuSans.ttf is missing\n");
        return 1;
    }
    SyntheticPageSpec plain;
    plain.width = 640;
    plain.viewportHeight = 400;
    plain.contentHeight = 4000;
    SyntheticPageSpec sticky = plain;
    sticky.headerHeight = 56;
    sticky.footerHeight = 40;
    std::printf("automatic Scroll Snip of a 640 × 400 window, 39 px per wheel click, 10 screens\n");
    runCase("plain", plain, false);
    runCase("sticky bands", sticky, false);
    runCase("animated", plain, true);
    return 0;
}
