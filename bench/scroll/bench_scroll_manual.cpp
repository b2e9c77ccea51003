// Benchmark of manual Scroll Snips. No Linux tool offers manual scroll
// capture, so each figure is a ratio to a limit measured in the same run:
//  - worker time per tick (grab, difference, travel) ÷ the 50 ms tick, for
//    1920 × 1080 and 3840 × 2160 areas; the grab is a real shared-memory grab
//    of the X display (run under an Xvfb of 3840 × 2160 for the large area);
//  - main-thread time per tick (the tick, the hop back, the panel's preview
//    and count) ÷ the 50 ms tick;
//  - time from Done to the completion for 50 and 200 kept frames;
//  - peak memory of a capture that runs into the byte budget ÷ that budget.
// Frames come from a procedural page (blocks of colour with fine noise) that
// scrolls by a known step, painted on demand so the page itself costs no memory;
// with "--page PNG" Done is also timed on frames cut from a real page's render
// (repeated down the page where it is shorter than the scrolling).

#include "BlockPage.h"

#include "platform/x11/X11ScreenGrabber.h"
#include "scroll/ManualCaptureSession.h"
#include "scroll/KeptFrameStore.h"
#include "scroll/ManualFrameKeeper.h"
#include "scroll/PinnedContent.h"
#include "scroll/ReadAheadFrames.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollCaptureControlPanel.h"
#include "scroll/ScrollClock.h"
#include "scroll/StitchPipeline.h"
#include "platform/ScrollInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A real page's render, when one was given: frames are cut from it instead of
// the procedural page, the render repeated below itself as often as needed.
QImage g_page;

QImage pageFrame(int width, int height, int offset) {
    if (g_page.isNull()) return blockPageFrame(width, height, offset);
    QImage frame(width, height, QImage::Format_RGB32);
    const int w = std::min(width, g_page.width());
    for (int y = 0; y < height; ++y)
        std::memcpy(frame.scanLine(y), g_page.constScanLine((offset + y) % g_page.height()), size_t(w) * 4);
    return frame;
}

struct SyntheticWorld : ScrollFrameGrabber, ScrollInput, ScrollClock {
    std::mutex mutex;
    int offset = 0;
    QImage captureImageFast(const CaptureContext &, const QRectF &rect) override {
        int o;
        {
            std::lock_guard lock(mutex);
            o = offset;
        }
        return pageFrame(int(rect.width()), int(rect.height()), o);
    }
    bool isAvailable() const override { return true; }
    std::optional<QPoint> pointer() override { return QPoint(); }
    void movePointer(const QPoint &) override {}
    void wheel(int) override {}
    void showShield(const QRect &) override {}
    bool grabEscape() override { return true; }
    bool escapePressed() override { return false; }
    void releaseEscape() override {}
    quint32 activeWindow() override { return 0; }
    void activateWindow(quint32) override {}
    double now() override { return clock.now(); }
    void sleep(std::chrono::milliseconds pause) override { clock.sleep(pause); }
    SteadyScrollClock clock;
    void setOffset(int o) {
        std::lock_guard lock(mutex);
        offset = o;
    }
};

CaptureContext contextFor(const QSize &size) {
    CaptureContext context;
    context.displayName = QStringLiteral("bench");
    context.displayBounds = QRectF(0, 0, size.width(), size.height());
    context.scale = 1.0;
    return context;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Processor time the whole process has used, user and system, seconds: on a
// busy machine the work Done does, where its wall time is the machine's load.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double rssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Samples the resident size while a phase runs; the peak it saw.
struct RssSampler {
    std::atomic<bool> stop{false};
    std::atomic<double> peak{0};
    std::thread thread{[this] {
        while (!stop) {
            peak = std::max(peak.load(), rssMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }};
    double finish() {
        stop = true;
        thread.join();
        return std::max(peak.load(), rssMiB());
    }
};

// A session over the synthetic world, ticked by hand.
struct Rig {
    SyntheticWorld world;
    QSize size;
    ManualCaptureSession session;
    std::optional<ScrollOutcome<QImage>> outcome;
    int kept = 0;
    Rig(QSize size, qint64 bytes)
        : size(size),
          session({world, world, world,
                   [size] {
                       const QRectF screen(0, 0, std::max(size.width(), 1920) + 400, size.height() + 400);
                       return QList<ManualPanelPlacement::Screen>{{screen, screen}};
                   }},
                  {ScrollFrameBudget::kManualFrameLimit, bytes}) {
        session.tickIntervalMs = 0;
        QObject::connect(&session, &ManualCaptureSession::candidateHandled, [this](bool k, int n) {
            if (k) kept = n;
        });
        session.start({contextFor(size), QRectF(QPointF(0, 0), QSizeF(size)), 0, world.now()}, {},
                      [this](ScrollOutcome<QImage> o) { outcome = std::move(o); });
        session.panel()->primaryTapped();  // Start Capture
        session.drainQueue();
        QCoreApplication::processEvents();
    }
    // One tick at `offset`: the main thread's share of it, in milliseconds.
    double tick(int offset) {
        world.setOffset(offset);
        QElapsedTimer main;
        main.start();
        session.captureManualTick();
        double ms = main.nsecsElapsed() / 1e6;
        session.drainQueue();
        main.restart();
        QCoreApplication::processEvents();
        return ms + main.nsecsElapsed() / 1e6;
    }
    double done() {
        QElapsedTimer clock;
        clock.start();
        session.panel()->primaryTapped();
        while (!outcome) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return clock.nsecsElapsed() / 1e6;
    }
};

void perTick(const QSize &size) {
    // The grab: shared memory from the X display, the size of the area.
    std::vector<double> grabs;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const bool fits = screen && screen->geometry().width() >= size.width() &&
                      screen->geometry().height() >= size.height() &&
                      QGuiApplication::platformName() == QLatin1String("xcb");
    if (fits) {
        ScreenScrollFrameGrabber grabber([] {
            X11ScreenGrabber::Options options;
            options.ratio = [](const MonitorInfo &) { return 1.0; };
            return std::make_unique<X11ScreenGrabber>(options);
        });
        const CaptureContext context = contextFor(size);
        for (int i = 0; i < 25; ++i) {
            QElapsedTimer t;
            t.start();
            const QImage frame = grabber.captureImageFast(context, QRectF(QPointF(0, 0), QSizeF(size)));
            if (i > 0 && !frame.isNull()) grabs.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    // Difference and travel against the last kept frame, as the keeper does.
    std::vector<QImage> frames;
    for (int i = 0; i < 12; ++i) frames.push_back(blockPageFrame(size.width(), size.height(), i * 96));
    std::vector<double> offers;
    ManualFrameKeeper keeper({ScrollFrameBudget::kManualFrameLimit, qint64(1) << 40, qint64(1) << 40});
    keeper.reset(0);
    keeper.offer(frames[0], 0);
    for (int i = 1; i < 12; ++i) {
        QElapsedTimer t;
        t.start();
        const auto offer = keeper.offer(frames[i], i * 0.05);
        offers.push_back(t.nsecsElapsed() / 1e6);
        if (!offer.kept) std::printf("  (frame %d not kept)\n", i);
    }
    // The main thread's share, with the panel on screen.
    Rig rig(size, qint64(1) << 40);
    std::vector<double> mains;
    for (int i = 1; i < 16; ++i) mains.push_back(rig.tick(i * 96));
    rig.done();

    const double grab = median(grabs), offer = median(offers), main = median(mains);
    std::printf(
        "%dx%d  grab %6.2f ms%s  difference+travel %6.2f ms  worker %6.2f ms = %.3f × tick   main %5.2f ms = "
        "%.3f × tick\n",
        size.width(), size.height(), grab, fits ? "" : " (not measured: display too small)", offer, grab + offer,
        (grab + offer) / ManualCaptureSession::kTickMs, main, main / ManualCaptureSession::kTickMs);
}

// `step`: how far the page moves between kept frames.
void doneToCompletion(int frames, int step = 400) {
    const QSize size(1920, 1080);
    Rig rig(size, qint64(1) << 40);
    for (int i = 1; rig.kept < frames; ++i) rig.tick(i * step);
    const double cpu = cpuSeconds();
    const double ms = rig.done();
    const double cpuMs = (cpuSeconds() - cpu) * 1e3;
    const bool ok = rig.outcome && rig.outcome->ok();
    std::printf(
        "Done → completion, %3d kept frames of 1920x1080 (%s): %7.0f ms (%.1f ms per frame), processor time %7.0f "
        "ms%s\n",
        rig.kept, g_page.isNull() ? "procedural page" : "real page", ms, ms / rig.kept, cpuMs, ok ? "" : "  FAILED");
}

// What Done runs on the kept frames (the stitch and the check for content
// that stayed in place), over a store of `count` compressed frames: reading
// each frame in turn as it is decoded, and with the next ones decoded ahead
// on workers, as the session does. Interleaved, best of two each.
void doneStitchReadAhead(int count, int step) {
    const QSize size(1920, 1080);
    KeptFrameStore store;
    for (int i = 0; i < count; ++i) store.add(pageFrame(size.width(), size.height(), i * step));
    store.flush();
    // Before: the stitch, then the repeat check as a pass of its own, each
    // frame decoded as it is read. After: decoded ahead, the check inside
    // the stitch's pass.
    auto finish = [&size, count, step](const FrameSource &frames, bool separateCheck) {
        QElapsedTimer clock;
        clock.start();
        auto stitched = StitchPipeline::finishManual(frames, 1.0);
        bool ok = stitched.ok();
        if (ok && separateCheck) {
            const auto travels = StitchPipeline::exactTravels(stitched.value(), frames);
            ok = PinnedContent::repeatsInResult(frames, travels, stitched.value().headerHeight,
                                                stitched.value().footerHeight) == stitched.value().pinnedRepeats;
        }
        ok = ok && stitched.value().image.height() == size.height() + (count - 1) * step;
        return std::make_pair(clock.nsecsElapsed() / 1e6, ok);
    };
    double inTurn = 1e18, ahead = 1e18;
    bool ok = true;
    for (int round = 0; round < 2; ++round) {
        const auto a = finish(store, true);
        const ReadAheadFrames decoded(store);
        const auto b = finish(decoded, false);
        inTurn = std::min(inTurn, a.first);
        ahead = std::min(ahead, b.first);
        ok = ok && a.second && b.second;
    }
    std::printf(
        "Done's stitch, %d compressed frames of 1920x1080: before %7.0f ms, after (decoded ahead, one pass fewer) "
        "%7.0f ms "
        "(%.2f×)%s\n",
        count, inTurn, ahead, inTurn / ahead, ok ? "" : "  WRONG IMAGE");
}

void peakMemory() {
    const QSize size(3840, 2160);
    const qint64 budget = qint64(1) << 30;
    const double before = rssMiB();
    RssSampler sampler;
    {
        Rig rig(size, budget);
        int offset = 0;
        int previous = -1;
        while (rig.kept != previous) {
            previous = rig.kept;
            for (int i = 0; i < 3; ++i) rig.tick(offset += 600);
        }
        rig.done();
        const bool ok = rig.outcome && rig.outcome->ok();
        std::printf("budget %lld MiB of 3840x2160 frames: kept %d frames%s\n", budget >> 20, rig.kept,
                    ok ? "" : "  (stitch FAILED)");
    }
    const double peak = sampler.finish();
    std::printf("peak memory above the start %.0f MiB = %.2f × the budget (stitched image included)\n", peak - before,
                (peak - before) / double(budget >> 20));
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
    std::printf("manual Scroll Snip, tick %d ms, platform %s\n", ManualCaptureSession::kTickMs,
                qPrintable(QGuiApplication::platformName()));
    if (const int at = int(app.arguments().indexOf(QStringLiteral("--page")));
        at > 0 && at + 1 < app.arguments().size()) {
        g_page = QImage(app.arguments().at(at + 1)).convertToFormat(QImage::Format_RGB32);
        if (g_page.width() < 1920 || g_page.height() < 1080) {
            std::fprintf(stderr, "--page: a render at least 1920 × 1080 is needed\n");
            return 2;
        }
    }
    // "--stitch N": only Done's stitch over N frames (for a profiler).
    if (const int at = int(app.arguments().indexOf(QStringLiteral("--stitch")));
        at > 0 && at + 1 < app.arguments().size()) {
        const int n = app.arguments().at(at + 1).toInt();
        KeptFrameStore store;
        std::vector<QImage> frames;
        for (int i = 0; i < n; ++i) {
            frames.push_back(pageFrame(1920, 1080, i * 120));
            store.add(frames.back());
        }
        store.flush();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) store.frame(i);
        const double decode = t.nsecsElapsed() / 1e6;
        t.restart();
        const auto fromMemory = StitchPipeline::finishManual(frames, 1.0);
        const double memory = t.nsecsElapsed() / 1e6;
        t.restart();
        const ReadAheadFrames ahead(store);
        const auto fromAhead = StitchPipeline::finishManual(ahead, 1.0);
        const double aheadMs = t.nsecsElapsed() / 1e6;
        std::printf(
            "%d frames: decoding each once %.0f ms; stitch from decoded frames %.0f ms; from the store read "
            "ahead %.0f ms%s\n",
            n, decode, memory, aheadMs, fromMemory.ok() && fromAhead.ok() ? "" : " FAILED");
        return 0;
    }
    // "--done": only the figures of Done to the result.
    const bool onlyDone = app.arguments().contains(QStringLiteral("--done"));
    if (!onlyDone) {
        perTick(QSize(1920, 1080));
        perTick(QSize(3840, 2160));
        doneToCompletion(50);
        doneToCompletion(200);
    }
    // A long page scrolled by hand: a kept frame every 120 rows or so.
    doneToCompletion(600, 120);
    // "--result-only": only Done → completion for 600 frames.
    if (app.arguments().contains(QStringLiteral("--result-only"))) return 0;
    doneStitchReadAhead(600, 120);
    if (!onlyDone) peakMemory();
    return 0;
}
