// A full snip's way from the request to its picture on the main thread, in
// one process on the X display it runs on (run it in scripts/test-session;
// QUIBRA_TEST_SCREEN=3840x2160x24 for 4K), in the same rounds, alternating:
//
//  - "grab thread": ScreenshotManager::captureFullDisplay(completion), the
//    application's way: the server's copy is awaited on the grab thread and
//    the picture handed to the main thread;
//  - "main thread": the grab made on the main thread (the blocking
//    captureFullDisplay()) and the picture handed to a completion on a later
//    turn, as before the grab moved.
//
// For each: wall time from the request to the completion, and the main
// thread's CPU (CLOCK_THREAD_CPUTIME_ID) over the same span. Then the grab
// thread's way in steps, timed by a copy of its hand-over made here with
// DesktopFrames' own steps (beginGrab, runGrab on a SerialQueue,
// finishGrab): from the request to the job's start on the grab thread, the
// server's copy, the padding pass, and the queued turn back to the main
// thread. Every picture is let go before the next request, as the vault
// does once its PNG is written, so each grab finds its stream warm.
// Rounds: QUIBRA_BENCH_ROUNDS (40).
#include "capture/DesktopFrames.h"
#include "capture/OpaquePixels.h"
#include "capture/ScreenshotManager.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11TopLevelWindows.h"
#include "support/SerialQueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[size_t(q * double(values.size() - 1) + 0.5)];
}

void printRow(const char *what, const std::vector<double> &values) {
    std::printf("  %-58s median %7.2f ms  p10 %7.2f  p90 %7.2f  (n=%zu)\n", what, quantile(values, 0.5),
                quantile(values, 0.1), quantile(values, 0.9), values.size());
}

struct Taken {
    double wallMs;
    double mainCpuMs;
};

// Runs `request` (which ends by calling the given `done` on the main
// thread) and waits for it in an event loop: the request's wall time and
// the main thread's CPU meanwhile.
Taken timed(const std::function<void(std::function<void()>)> &request) {
    QEventLoop loop;
    bool finished = false;
    double end = 0, endCpu = 0;
    const double cpu = threadCpuMs();
    const double start = nowMs();
    request([&] {
        end = nowMs();
        endCpu = threadCpuMs();
        finished = true;
        loop.quit();
    });
    if (!finished) loop.exec();
    return {end - start, endCpu - cpu};
}

}  // namespace

int main(int argc, char **argv) {
    // The test session runs Qt offscreen; the grab's monitors come from Qt's
    // screens of the X display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const int rounds = qEnvironmentVariableIntValue("QUIBRA_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("QUIBRA_BENCH_ROUNDS")
                           : 40;
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    X11ScreenGrabber grabber;
    X11TopLevelWindows windows(grabber.display());
    ScreenshotManager screenshots(grabber, windows);

    std::vector<double> hopWall, hopCpu, inlineWall, inlineCpu;
    const auto viaGrabThread = [&] {
        return timed([&](std::function<void()> done) {
            screenshots.captureFullDisplay([done](std::optional<QImage> image, const QByteArray &) {
                if (!image) std::fprintf(stderr, "grab failed\n");
                done();
            });
        });
    };
    const auto onMainThread = [&] {
        return timed([&](std::function<void()> done) {
            std::optional<QImage> image = screenshots.captureFullDisplay();
            if (!image) std::fprintf(stderr, "grab failed\n");
            QMetaObject::invokeMethod(
                &app, [done, image = std::move(image)] { done(); }, Qt::QueuedConnection);
        });
    };
    // Warm both: the stream's memory mapped, the grab thread started.
    for (int i = 0; i < 2; ++i) {
        viaGrabThread();
        onMainThread();
    }
    for (int i = 0; i < rounds; ++i) {
        const bool hopFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == hopFirst) {
                const Taken t = viaGrabThread();
                hopWall.push_back(t.wallMs);
                hopCpu.push_back(t.mainCpuMs);
            } else {
                const Taken t = onMainThread();
                inlineWall.push_back(t.wallMs);
                inlineCpu.push_back(t.mainCpuMs);
            }
            QThread::msleep(20);
        }
    }

    // The grab thread's way in steps, through DesktopFrames' own steps.
    DesktopFrames frames(grabber);
    SerialQueue queue(QStringLiteral("bench.grab"));
    std::vector<double> toJob, serverCopy, padding, backToMain, steps;
    for (int i = 0; i < rounds + 2; ++i) {
        struct Marks {
            double request, jobStart, grabbed, padded, onMain;
        };
        auto marks = std::make_shared<Marks>();
        QEventLoop loop;
        marks->request = nowMs();
        auto pending = std::make_shared<DesktopFrames::PendingGrab>(frames.beginGrab());
        queue.async([&, marks, pending] {
            marks->jobStart = nowMs();
            // runGrab() as it is, with the padding pass timed on its own:
            // the grab through the stream, then the same pass again on the
            // memory just written (it is idempotent).
            DesktopFrames::runGrab(*pending);
            marks->grabbed = nowMs();
            QImage &frame = pending->snapshot.image;
            if (frame.format() == QImage::Format_RGB32)
                OpaquePixels::padInPlace(const_cast<uchar *>(frame.constBits()), frame.width(), frame.height(),
                                         frame.bytesPerLine());
            marks->padded = nowMs();
            QMetaObject::invokeMethod(
                &app,
                [&, marks, pending] {
                    marks->onMain = nowMs();
                    DesktopSnapshot snapshot = frames.finishGrab(std::move(*pending));
                    const QImage still = frames.handOver(snapshot.image, snapshot.image.rect());
                    if (still.isNull()) std::fprintf(stderr, "grab failed\n");
                    loop.quit();
                },
                Qt::QueuedConnection);
        });
        loop.exec();
        if (i < 2) continue;
        toJob.push_back(marks->jobStart - marks->request);
        // runGrab() includes one padding pass; the second one timed alone
        // is what that pass costs.
        padding.push_back(marks->padded - marks->grabbed);
        serverCopy.push_back(marks->grabbed - marks->jobStart - (marks->padded - marks->grabbed));
        backToMain.push_back(marks->onMain - marks->padded);
        steps.push_back(marks->onMain - marks->request - (marks->padded - marks->grabbed));
        QThread::msleep(20);
    }

    std::printf("--- full snip's picture to the main thread, %dx%d, %d rounds\n", size.width(), size.height(), rounds);
    printRow("request to picture, grab thread (wall)", hopWall);
    printRow("request to picture, main thread as before (wall)", inlineWall);
    printRow("main thread CPU meanwhile, grab thread", hopCpu);
    printRow("main thread CPU meanwhile, main thread as before", inlineCpu);
    std::printf("  the grab thread's way in steps:\n");
    printRow("request to the job's start on the grab thread", toJob);
    printRow("the server's copy (runGrab less its padding pass)", serverCopy);
    printRow("padding pass over the whole frame", padding);
    printRow("queued turn back to the main thread", backToMain);
    printRow("all steps (less the second, timed padding pass)", steps);
    return 0;
}
