// The About window and the first-run guide, as a user meets them:
//
// 1. Opening each window: construction, show and first paint of its content
//    in a shell window, median of several openings, against an empty shell
//    window shown in the same run.
// 2. The About window's CPU use while it is shown (the icon's glow pulses)
//    and while it is hidden (goal: nothing), as a share of one core.
// 3. The permission refresh when the application becomes active: the main
//    thread's longest stall while the real checks of this session run
//    (X server, sound server, video devices), on the main thread and on the
//    worker the shell uses. Goal: under 16 ms.
//
// Runs inside scripts/test-session (a display and a sound server), as
// `make bench` does.

#include "common/StallMeter.h"
#include "app/ShellWindow.h"
#include "core/PermissionsManager.h"
#include "core/SettingsModel.h"
#include "core/SystemPermissionProbe.h"
#include "platform/x11/X11DisplayAccessProbe.h"
#include "windows/about/AboutView.h"
#include "windows/onboarding/OnboardingView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs the event loop for `ms` milliseconds, sleeping while nothing happens.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The offscreen platform says on every window that it cannot pass size
// hints on; nothing to learn from it here.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Opens a shell window of `size` holding `make()`'s content (nothing for the
// empty window) and waits for the first paint of what it shows;
// milliseconds from the start.
double openToFirstPaint(const std::function<QWidget *()> &make, QSize size) {
    QElapsedTimer timer;
    timer.start();
    auto *window = new ShellWindow(QStringLiteral("bench"));
    QWidget *watched = window;
    if (make) {
        watched = make();
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(watched);
    }
    window->resize(size);
    bool painted = false;
    struct Watch : QObject {
        bool *painted;
        explicit Watch(bool *p) : painted(p) {}
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint) *painted = true;
            return false;
        }
    } watch(&painted);
    watched->installEventFilter(&watch);
    window->show();
    while (!painted) QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    watched->removeEventFilter(&watch);
    delete window;
    QCoreApplication::processEvents();
    return ms;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qInstallMessageHandler(quietHandler);
    QTemporaryDir dir;
    SettingsModel settings(dir.path() + "/q.conf", nullptr, dir.path() + "/autostart");
    auto probe = std::make_shared<SystemPermissionProbe>(std::make_shared<X11DisplayAccessProbe>());
    PermissionsManager permissions(probe);
    permissions.refresh();

    // 1. Open to first paint.
    constexpr int kRuns = 15;
    const auto makeAbout = [] { return new AboutView(AboutServices{}); };
    const auto makeOnboarding = [&] {
        return new OnboardingView(OnboardingServices{permissions, settings, {}, {}}, [] {});
    };
    const QSize aboutSize(460, 600), onboardingSize(520, 560);
    // Warm up fonts, styles and icons once.
    openToFirstPaint({}, aboutSize);
    openToFirstPaint(makeAbout, aboutSize);
    openToFirstPaint(makeOnboarding, onboardingSize);
    std::vector<double> empty, about, onboarding;
    for (int i = 0; i < kRuns; ++i) {
        empty.push_back(openToFirstPaint({}, aboutSize));
        about.push_back(openToFirstPaint(makeAbout, aboutSize));
        onboarding.push_back(openToFirstPaint(makeOnboarding, onboardingSize));
    }
    const double base = median(empty);
    std::printf("Open to first paint (median of %d, platform %s)\n", kRuns,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  empty shell window:  %6.1f ms\n", base);
    std::printf("  About window:        %6.1f ms   ratio %.2f\n", median(about), median(about) / base);
    std::printf("  onboarding window:   %6.1f ms   ratio %.2f\n", median(onboarding), median(onboarding) / base);

    // 2. About's CPU use, shown (after the entrance) and hidden.
    {
        auto *window = new ShellWindow(QStringLiteral("about"));
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new AboutView(AboutServices{});
        layout->addWidget(view);
        window->resize(460, 600);
        window->show();
        runFor(1500);
        constexpr int kWindowMs = 4400;  // one whole pulse
        double cpu = processCpuMs();
        runFor(kWindowMs);
        const double shown = (processCpuMs() - cpu) / kWindowMs * 100;
        const bool glowShown = view->isGlowRunning();
        window->hide();
        runFor(200);
        cpu = processCpuMs();
        runFor(kWindowMs);
        const double hidden = (processCpuMs() - cpu) / kWindowMs * 100;
        std::printf("About window CPU (share of one core, over one 4.4 s pulse)\n");
        std::printf("  shown, glow pulsing: %5.2f %%   (glow running: %s)\n", shown, glowShown ? "yes" : "no");
        std::printf("  hidden:              %5.2f %%   (goal 0; glow running: %s)\n", hidden,
                    view->isGlowRunning() ? "yes" : "no");
        delete window;
    }

    // 3. The permission refresh at activation.
    {
        constexpr int kRefreshes = 20;
        std::vector<double> sync;
        for (int i = 0; i < kRefreshes; ++i) {
            QElapsedTimer timer;
            timer.start();
            permissions.refresh();
            sync.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("Permission refresh at activation (%d refreshes, real checks of this session)\n", kRefreshes);
        std::printf("  on the main thread:  median %.1f ms, longest %.1f ms   (goal < 16 ms)\n", median(sync),
                    *std::max_element(sync.begin(), sync.end()));
        for (Permission p : allPermissions()) {
            std::vector<double> each;
            for (int i = 0; i < 5; ++i) {
                QElapsedTimer timer;
                timer.start();
                probe->check(p);
                each.push_back(timer.nsecsElapsed() / 1e6);
            }
            std::printf("    %-16s %.1f ms (%s)\n", qPrintable(permissionRawValue(p)), median(each),
                        permissions.isGranted(p) ? "granted" : qPrintable(permissions.denialCause(p)));
        }
        std::vector<double> stalls;
        for (int i = 0; i < kRefreshes; ++i) {
            StallMeter meter;
            bool published = false;
            auto connection =
                QObject::connect(&permissions, &PermissionsManager::grantedChanged, [&published] { published = true; });
            permissions.refreshInBackground();
            while (!published) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QObject::disconnect(connection);
            runFor(3);
            stalls.push_back(meter.longest);
        }
        std::printf("  on the worker:       main thread's longest stall median %.1f ms, worst %.1f ms\n",
                    median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    }
    return 0;
}
