// The Capture Vault window over 10,000 captures with recognised text of
// 1–3 KB each and real PNG files, in the list and in the grid: opening until
// the first screen of thumbnails is painted (cold and warm thumbnail cache),
// the cost of each keystroke while typing search words (filter, sections,
// list or grid update and the repaint), resident memory after opening, and
// images decoded on the main thread while scrolling through every capture
// (must be 0). No peer has such a browser: the figures are printed against
// the goals.
#include "common/BenchRow.h"
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/CaptureThumbnailRenderer.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "core/SettingsModel.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/VaultFirstScreenProbe.h"
#include "vault-window/VaultGrid.h"
#include "vault-window/VaultListModel.h"
#include "vault-window/VaultRecordFilter.h"
#include "vault-window/VaultSidebar.h"
#include "common/StallMeter.h"
#include "VaultSeed.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 10000;

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

std::atomic<int> mainThreadDecodes{0};
std::atomic<int> decodes{0};

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<SettingsModelVaultSettings> vaultSettings;
    std::unique_ptr<CaptureHistoryManager> vault;

    Bench() {
        settings = std::make_unique<SettingsModel>(dir.path() + "/q.conf", nullptr, dir.path() + "/autostart");
        settings->setTextRecognition(false);
        settings->setRecordingPath(dir.path() + "/Saves");
        QDir().mkpath(dir.path() + "/Saves");
        vaultSettings = std::make_unique<SettingsModelVaultSettings>(*settings);
    }

    void seed() { VaultSeed::seed(dir.path() + "/Saves", dir.path() + "/support", kRecords); }

    CaptureHistoryManager &open() {
        vault.reset();
        vault = std::make_unique<CaptureHistoryManager>(*vaultSettings, nullptr, dir.path() + "/support");
        vault->waitForLoad();
        if (!QTest::qWaitFor([&] { return !vault->isSyncing(); }, 60000)) qFatal("the vault did not settle");
        vault->thumbnails().setRenderer([](const CaptureHistoryRecord &record, int size, const MediaReadOptions &o) {
            ++decodes;
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++mainThreadDecodes;
            return CaptureThumbnailRenderer::generateThumbnail(record, size, o);
        });
        return *vault;
    }

    std::unique_ptr<CaptureHistoryView> window() {
        CaptureHistoryView::Services services(*vault, settings->store());
        auto view = std::make_unique<CaptureHistoryView>(std::move(services));
        view->resize(1120, 700);
        return view;
    }
};

// CPU time the main thread used since the last call.
double mainThreadCpuMs() {
    static double last = 0;
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    const double ms = now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    const double spent = ms - last;
    last = ms;
    return spent;
}

double openUntilFirstScreen(Bench &bench, std::unique_ptr<CaptureHistoryView> &view) {
    QElapsedTimer timer;
    mainThreadCpuMs();
    timer.start();
    view = bench.window();
    view->show();
    QCoreApplication::processEvents();
    const double shown = timer.nsecsElapsed() / 1e6;
    const double cpu = mainThreadCpuMs();
    if (!QTest::qWaitFor([&] { return VaultFirstScreenProbe::firstScreenReady(*view, *bench.vault); }, 20000))
        qFatal("no thumbnails");
    QCoreApplication::processEvents();  // the repaint with the pictures
    if (qEnvironmentVariableIntValue("QUIBRA_BENCH_VERBOSE") == 1)
        std::printf("    window built and painted after %.1f ms (main thread %.1f ms of CPU), thumbnails then\n", shown,
                    cpu);
    return timer.nsecsElapsed() / 1e6;
}

double lastUpdateMs = 0;  // of the last keystroke: filter, sections, list or grid, before the repaint
double lastCpuMs = 0;     // the main thread's CPU time in the last keystroke
double mainThreadCpuMs();

double timedKeystroke(CaptureHistoryView &view, const QString &text) {
    QElapsedTimer t;
    mainThreadCpuMs();
    t.start();
    view.setSearchText(text);
    lastUpdateMs = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();  // layout and repaint
    lastCpuMs = mainThreadCpuMs();
    return t.nsecsElapsed() / 1e6;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The images decoded on the main thread in this mode.
int runMode(Bench &bench, VaultViewMode mode) {
    const char *name = mode == VaultViewMode::grid ? "grid" : "list";
    bench.settings->store().setValue(QLatin1String(VaultViewModes::kSettingsKey), VaultViewModes::raw(mode));
    bench.open();  // a new store: its thumbnail cache is empty
    decodes = 0;
    mainThreadDecodes = 0;
    std::printf("[%s]\n", name);
    if (qEnvironmentVariableIntValue("QUIBRA_BENCH_VERBOSE") == 1) {
        QElapsedTimer t;
        t.start();
        VaultRecordFilter index;
        index.update(bench.vault->records());
        const double updated = t.nsecsElapsed() / 1e6;
        index.waitForFolding();
        std::printf("    search index: %.1f ms to update, %.1f ms more to fold every text\n", updated,
                    t.nsecsElapsed() / 1e6 - updated);
    }
    const double baseline = residentMiB();

    std::unique_ptr<CaptureHistoryView> view;
    const double cold = openUntilFirstScreen(bench, view);
    const double rss = residentMiB();
    view.reset();
    const double warm = openUntilFirstScreen(bench, view);
    // At once, while the new window still folds the recognised text.
    const double first = timedKeystroke(*view, QStringLiteral("q"));
    view->setSearchText(QString());
    std::printf("  open until first screen of thumbnails, cold cache: %7.1f ms  (goal 200 ms, ratio %.2f)\n", cold,
                cold / 200.0);
    std::printf("  open until first screen of thumbnails, warm cache: %7.1f ms  (goal 200 ms, ratio %.2f)\n", warm,
                warm / 200.0);
    // No peer has this window: the row compares with the goal for it.
    benchRow("Capture Vault window, 10k records, open to first thumbnails, cold, vs goal", msText(cold),
             "goal 100.0 ms", ratioOf(cold, 100.0));
    std::printf("  resident memory after opening: %.0f MiB (store and process before the window: %.0f MiB)\n", rss,
                baseline);
    std::printf("  first keystroke right after opening (waits for the text folding): %.1f ms\n", first);

    // Typing words and deleting them again letter by letter; each word is
    // new, so no keystroke is answered from an earlier search.
    settle(300);
    std::vector<double> times, cpu;
    for (const QString &word : {QStringLiteral("quarterly"), QStringLiteral("invoice"), QStringLiteral("résumé"),
                                QStringLiteral("dashboard"), QStringLiteral("terminal")}) {
        QStringList steps;
        for (int i = 1; i <= word.size(); ++i) steps << word.left(i);
        for (int i = word.size() - 1; i >= 0; --i) steps << word.left(i);
        for (const QString &step : steps) {
            times.push_back(timedKeystroke(*view, step));
            cpu.push_back(lastCpuMs);
            // QUIBRA_BENCH_VERBOSE=1 prints every keystroke.
            if (qEnvironmentVariableIntValue("QUIBRA_BENCH_VERBOSE") == 1)
                std::printf("    \"%s\": %.2f ms (update %.2f ms, main-thread CPU %.2f ms), %d matches\n",
                            qPrintable(step), times.back(), lastUpdateMs, lastCpuMs,
                            int(view->filteredRecords().size()));
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf(
        "  search keystroke (filter, sections, %s, repaint): median %.2f ms, max %.2f ms over %d keystrokes  "
        "(goal 16 ms, ratio %.2f)\n",
        name, times[times.size() / 2], times.back(), int(times.size()), times.back() / 16.0);
    std::printf("    of it the main thread's own CPU time: median %.2f ms, max %.2f ms (ratio %.2f)\n",
                cpu[cpu.size() / 2], cpu.back(), cpu.back() / 16.0);

    // Scroll through every capture a screen at a time while thumbnails come
    // (QUIBRA_BENCH_NO_SCROLL=1 stops before, for profiling the rest).
    if (qEnvironmentVariableIntValue("QUIBRA_BENCH_NO_SCROLL") == 1) return 0;
    QScrollBar *bar = mode == VaultViewMode::grid ? view->sidebar()->gridView()->scrollBar()
                                                  : view->sidebar()->listView()->verticalScrollBar();
    StallMeter stalls;
    QElapsedTimer scrolling;
    scrolling.start();
    int screens = 0;
    double worstStep = 0;
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep(), ++screens) {
        QElapsedTimer t;
        t.start();
        bar->setValue(value);
        QCoreApplication::processEvents();
        worstStep = std::max(worstStep, t.nsecsElapsed() / 1e6);
    }
    const double scrolled = scrolling.nsecsElapsed() / 1e6;
    const double stall = stalls.longest;
    // Thumbnails asked for on the way and not made yet are dropped with the
    // store; what was decoded so far is counted.
    view.reset();
    bench.vault.reset();
    std::printf(
        "  scrolled %d screens in %.0f ms (worst step %.1f ms, longest main-thread stall %.1f ms); thumbnails "
        "made: %d, decoded on the main thread: %d (must be 0)\n",
        screens, scrolled, worstStep, stall, decodes.load(), mainThreadDecodes.load());
    return mainThreadDecodes.load();
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    Bench bench;
    bench.seed();
    std::printf("Capture Vault window, %d captures, 1-3 KB recognised text each, real 1440x900 PNGs\n", kRecords);
    // QUIBRA_BENCH_MODE=list or grid runs one layout only.
    const QByteArray only = qgetenv("QUIBRA_BENCH_MODE");
    int onMainThread = 0;
    if (only != "grid") onMainThread += runMode(bench, VaultViewMode::list);
    if (only != "list") onMainThread += runMode(bench, VaultViewMode::grid);
    return onMainThread == 0 ? 0 : 1;
}
