// The recording overlays on the main thread, under a real X server:
// - click to first painted frame of the click animation (XTEST press →
//   XInput2 raw event → window shown and painted), median and slowest of
//   30 clicks, and the process's CPU during a burst of 10 clicks/s for 3 s;
// - CPU of the webcam bubble at 180 px fed a synthetic 1280×720 30 fps
//   camera (YUYV frames, converted and cut on a feeder thread as the camera
//   sink does, painted on the main thread), for 5 s;
// - the countdown's frame time at 1920×1080 during the number's spring.
// Latencies and frame times as ratios to the 16.7 ms frame budget; no peer
// draws these overlays.
//
// Run inside scripts/test-session (a display).
#include "capture/DelayedTaskScheduler.h"
#include "core/SettingsModel.h"
#include "platform/x11/X11ClickMonitor.h"
#include "recording/overlays/ClickAnimationManager.h"
#include "recording/overlays/ClickAnimationView.h"
#include "recording/overlays/CountdownOverlayView.h"
#include "recording/overlays/QtCameraFeed.h"
#include "recording/overlays/WebcamBubbleView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct XTest {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ~XTest() { xcb_disconnect(c); }
    void click(int x, int y) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(x), qint16(y), 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
};

void clicks(SettingsModel &settings) {
    X11ClickMonitor monitor;
    if (!monitor.isAvailable()) {
        std::printf("clicks: unavailable (%s)\n", qPrintable(monitor.unavailableReason()));
        return;
    }
    TimerTaskScheduler timers;
    ClickAnimationManager manager({settings, monitor, timers, {}});
    manager.startMonitoring();
    XTest input;
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    std::vector<double> latencies;
    bool painted = false;
    // Waits in an event loop that wakes for the X event at once (QTest's
    // qWaitFor sleeps 10 ms between turns, which would be counted).
    QEventLoop waiting;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.setInterval(2000);
    QObject::connect(&giveUp, &QTimer::timeout, &waiting, &QEventLoop::quit);
    std::vector<double> toShown;  // click to the window shown (before its first paint)
    QObject::connect(&manager, &ClickAnimationManager::animationShown, [&](ClickAnimationView *view) {
        if (!painted) toShown.push_back((clock.nsecsElapsed() - sent) / 1e6);
        QObject::connect(view, &ClickAnimationView::firstFramePainted, [&] {
            if (painted) return;
            painted = true;
            latencies.push_back((clock.nsecsElapsed() - sent) / 1e6);
            waiting.quit();
        });
    });
    for (int i = 0; i < 30; ++i) {
        painted = false;
        sent = clock.nsecsElapsed();
        input.click(400 + (i % 10) * 40, 400);
        giveUp.start();
        if (!painted) waiting.exec();
        giveUp.stop();
        if (!painted) std::printf("  click %d: no frame painted\n", i);
        QTest::qWait(120);
    }
    QTest::qWait(800);
    const double worst = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    std::printf(
        "click to first painted frame: median %.2f ms (%.2f of the frame budget), slowest %.2f ms (%.2f), n=%zu\n",
        median(latencies), median(latencies) / kFrameMs, worst, worst / kFrameMs, latencies.size());
    std::printf("  of which click to window shown: median %.2f ms\n", median(toShown));

    // The burst: 10 clicks per second for 3 s, animations overlapping.
    int shown = 0;
    QObject::connect(&manager, &ClickAnimationManager::animationShown, [&](ClickAnimationView *) { ++shown; });
    const double cpu0 = cpuSeconds();
    const qint64 wall0 = clock.elapsed();
    for (int i = 0; i < 30; ++i) {
        input.click(300 + (i % 15) * 60, 300 + (i % 4) * 80);
        QTest::qWait(100);
    }
    QTest::qWait(700);
    const double cpu = cpuSeconds() - cpu0;
    const double wall = (clock.elapsed() - wall0) / 1000.0;
    std::printf("click burst 10/s for 3 s: %d windows, CPU %.1f %% of one core over %.1f s\n", shown,
                100.0 * cpu / wall, wall);
}

// A YUYV frame with a moving bar, as a V4L2 camera delivers it.
QVideoFrame cameraFrame(int index) {
    QVideoFrame frame(QVideoFrameFormat(QSize(1280, 720), QVideoFrameFormat::Format_YUYV));
    frame.map(QVideoFrame::WriteOnly);
    uchar *bits = frame.bits(0);
    const int stride = frame.bytesPerLine(0);
    for (int y = 0; y < 720; ++y) {
        uchar *line = bits + y * stride;
        for (int x = 0; x < 1280; x += 2) {
            const bool bar = ((x + index * 8) / 64) % 2 == 0;
            line[x * 2] = bar ? 200 : 60;
            line[x * 2 + 1] = uchar(128 + (y % 64));
            line[x * 2 + 2] = bar ? 200 : 60;
            line[x * 2 + 3] = uchar(128 - (x % 64));
        }
    }
    frame.unmap();
    return frame;
}

void bubble() {
    WebcamBubbleView view(180, false);
    view.move(40, 800);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) std::printf("  window not exposed\n");
    std::vector<QVideoFrame> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(cameraFrame(i));
    std::atomic<bool> running{true};
    std::atomic<int> delivered{0};
    const double cpu0 = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    std::thread feeder([&] {
        int index = 0;
        auto next = std::chrono::steady_clock::now();
        while (running) {
            const QImage square = QtCameraFeed::squareOf(frames[index++ % frames.size()].toImage(), 180);
            QMetaObject::invokeMethod(
                &view,
                [&view, square, &delivered] {
                    view.setFrame(square);
                    ++delivered;
                },
                Qt::QueuedConnection);
            next += std::chrono::microseconds(33'333);
            std::this_thread::sleep_until(next);
        }
    });
    QTest::qWait(5000);
    running = false;
    feeder.join();
    const double cpu = cpuSeconds() - cpu0;
    const double wall = clock.elapsed() / 1000.0;
    std::printf("webcam bubble 180 px, 1280x720 at 30 fps: %d frames shown, CPU %.1f %% of one core\n",
                delivered.load(), 100.0 * cpu / wall);
    // The part of it that is the cut and scale alone.
    QElapsedTimer cut;
    cut.start();
    for (int i = 0; i < 60; ++i) QtCameraFeed::squareOf(frames[i % frames.size()].toImage(), 180);
    std::printf("  conversion and cut per frame: %.2f ms\n", cut.nsecsElapsed() / 1e6 / 60);
}

void countdown() {
    CountdownOverlayView view(false);
    view.setGeometry(0, 0, 1920, 1080);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) std::printf("  window not exposed\n");
    std::vector<double> times;
    for (int value = 9; value >= 1; --value) {
        view.setValue(value);
        for (int f = 0; f < 20; ++f) {
            view.freezeTransitionAt(f / 60.0);
            QElapsedTimer t;
            t.start();
            view.repaint();
            times.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double worst = *std::max_element(times.begin(), times.end());
    std::printf(
        "countdown frame 1920x1080 (shaped, no compositor): median %.2f ms (%.3f of the frame budget), slowest %.2f ms "
        "(%.3f)\n",
        median(times), median(times) / kFrameMs, worst, worst / kFrameMs);
    // The see-through look, painted into an image of the screen's size.
    CountdownOverlayView translucent(true);
    translucent.resize(1920, 1080);
    translucent.setValue(2);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> full;
    for (int f = 0; f < 40; ++f) {
        translucent.freezeTransitionAt(f / 60.0);
        QElapsedTimer t;
        t.start();
        translucent.render(&target);
        full.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf(
        "countdown frame 1920x1080 (dimmed, compositor look, full repaint): median %.2f ms (%.3f of the frame "
        "budget)\n",
        median(full), median(full) / kFrameMs);
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("bench_recording_overlays: needs an X display (run inside scripts/test-session)\n");
        return 0;
    }
    QTemporaryDir dir;
    SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
    settings.setClickAnimation(ClickAnimationType::doubleRipple);
    clicks(settings);
    bubble();
    countdown();
    return 0;
}
