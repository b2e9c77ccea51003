// The preferences window's two costs a user feels:
//
// 1. Moving the save folder with its captures: 1,000 captures (2 GB) moved
//    to a folder on the same file system and on another one (/dev/shm),
//    through the Save Location row as a user does it; wall time until the
//    vault's records follow, against `mv` and `cp` of the same files in the
//    same run, and the main thread's longest stall meanwhile (a 1 ms timer
//    notes every gap).
// 2. Opening the window: construction, show and first paint of the
//    General tab, against an empty shell window in the same run.
// 3. Opening each tab as the Preferences action does, on a real display
//    (run it in scripts/test-session with QT_QPA_PLATFORM=xcb): from the
//    action to the window's first paint, to its section's first paint (the
//    tab whole on screen), and the main thread's longest stall meanwhile;
//    medians of QUIBRA_BENCH_OPENINGS openings (9) per tab.
//
// QUIBRA_BENCH_FILES and QUIBRA_BENCH_FILE_MB change the amount moved;
// QUIBRA_BENCH_OPEN_ONLY=1 runs part 3 alone.
// Runs offscreen: QT_QPA_PLATFORM=offscreen bench_preferences

#include "common/StallMeter.h"
#include "app/ShellWindow.h"
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "core/AppEvents.h"
#include "core/SettingsModel.h"
#include "windows/preferences/SaveLocationRow.h"
#include "windows/preferences/SettingsView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int envInt(const char *name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Writes `count` files of `megabytes` each into `folder`; their records.
std::vector<CaptureHistoryRecord> makeCaptures(const QString &folder, int count, int megabytes) {
    QDir().mkpath(folder);
    const QByteArray block(1024 * 1024, 'q');
    std::vector<CaptureHistoryRecord> records;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        CaptureHistoryRecord r;
        r.id = QUuid::createUuid();
        r.kind = CaptureHistoryKind::screenshot;
        r.title = QStringLiteral("Screenshot");
        r.filePath = QStringLiteral("%1/capture-%2.png").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        r.createdAt = now.addSecs(-i);
        r.width = 4;
        r.height = 4;
        QFile file(r.filePath);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write a capture");
        for (int m = 0; m < megabytes; ++m) file.write(block);
        records.push_back(r);
    }
    return records;
}

double shell(const QString &command) {
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    return timer.nsecsElapsed() / 1e6;
}

struct MoveFigures {
    double ours = 0;
    double stall = 0;
    double mv = 0;
    double cp = 0;
};

MoveFigures moveCaptures(const QString &base, const QString &targetBase, int count, int megabytes) {
    MoveFigures figures;
    QTemporaryDir work(base + "/quibra-bench-XXXXXX");
    QTemporaryDir target(targetBase + "/quibra-bench-XXXXXX");
    const QString saves = work.path() + "/Saves";
    const QString support = work.path() + "/support";
    SettingsModel settings(work.path() + "/q.conf", nullptr, work.path() + "/autostart");
    settings.setRecordingPath(saves);
    SettingsModelVaultSettings vaultSettings(settings);
    const auto records = makeCaptures(saves, count, megabytes);
    // Start from written files, as a user's captures are, not from 2 GB of
    // dirty pages the kernel is still writing back.
    QProcess::execute(QStringLiteral("sync"), {});
    QDir().mkpath(support + "/CaptureHistory");
    QFile index(support + "/CaptureHistory/history.json");
    if (!index.open(QIODevice::WriteOnly)) qFatal("cannot write the index");
    index.write(*CaptureHistoryIndex::encode(records));
    index.close();
    CaptureHistoryManager vault(vaultSettings, nullptr, support);
    vault.waitForLoad();
    while (vault.isSyncing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    AppEvents events;
    PreferencesServices services(settings, events);
    services.vault = [&vault] { return &vault; };
    services.askRelocation = [](QWidget *, int, auto done) { done(PreferencesServices::RelocateMode::move); };
    const PreferencesServices withDefaults = services.withDefaults();
    SaveLocationRow row(withDefaults);
    const QString destination = target.path() + "/Moved";
    QDir().mkpath(destination);
    int relocated = -1;
    QObject::connect(&vault, &CaptureHistoryManager::relocationFinished, &vault,
                     [&relocated](int moved, int) { relocated = moved; });
    {
        StallMeter meter;
        QElapsedTimer timer;
        timer.start();
        row.changeLocation(destination);
        while (relocated < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        figures.ours = timer.nsecsElapsed() / 1e6;
        figures.stall = meter.longest;
    }
    if (relocated != count) std::printf("  (only %d of %d moved)\n", relocated, count);
    while (vault.isSyncing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The same files with the tools, back and forth between the folders.
    const QString back = work.path() + "/Back";
    QDir().mkpath(back);
    figures.mv = shell(QStringLiteral("mv '%1'/*.png '%2'/").arg(destination, back));
    const QString copies = target.path() + "/Copies";
    QDir().mkpath(copies);
    figures.cp = shell(QStringLiteral("cp '%1'/*.png '%2'/ && sync -f '%2'").arg(back, copies));
    return figures;
}

void printMove(const char *name, const MoveFigures &f) {
    std::printf("%s\n", name);
    std::printf("  Quibra move (records follow): %.0fms\n", f.ours);
    std::printf("  mv of the same files:         %.0fms   ratio %.2f\n", f.mv, f.ours / f.mv);
    std::printf("  cp of the same files:         %.0fms   ratio %.2f\n", f.cp, f.ours / f.cp);
    std::printf("  longest main-thread stall:    %.1fms (goal < 16 ms)\n", f.stall);
}

double firstPaint(const std::function<QWidget *()> &make) {
    QElapsedTimer timer;
    timer.start();
    QWidget *widget = make();
    bool painted = false;
    struct Watch : QObject {
        bool *painted;
        explicit Watch(bool *p) : painted(p) {}
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint) *painted = true;
            return false;
        }
    } watch(&painted);
    widget->installEventFilter(&watch);
    widget->show();
    while (!painted) QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    delete widget;
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct OpenFigures {
    double painted = 0;  // ms from the action to the window's first paint
    double whole = 0;    // to the section's first paint
    double stall = 0;    // the main thread's longest stall meanwhile
};

// Watches the paints of one opening: the window's first, and the first of
// its section (whichever tab it is).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QElapsedTimer &since) : m_since(since) {}
    QObject *window = nullptr;
    double painted = -1;
    double whole = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint) return false;
        const double at = m_since.nsecsElapsed() / 1e6;
        if (painted < 0 && watched == window) painted = at;
        if (whole < 0 && QByteArray(watched->metaObject()->className()).endsWith("SettingsSection")) whole = at;
        return false;
    }

private:
    const QElapsedTimer &m_since;
};

OpenFigures openTab(const PreferencesServices &services, SettingsTab tab) {
    QElapsedTimer since;
    PaintWatch watch(since);
    qApp->installEventFilter(&watch);
    StallMeter meter;
    since.start();
    auto *view = new SettingsView(services, tab);
    watch.window = view;
    view->show();
    while (watch.whole < 0 || watch.painted < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    OpenFigures figures{watch.painted, watch.whole, meter.longest};
    qApp->removeEventFilter(&watch);
    delete view;
    // The window's end reaches the server before the next opening.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return figures;
}

void printOpenings(const PreferencesServices &services) {
    const int openings = envInt("QUIBRA_BENCH_OPENINGS", 9);
    std::printf("Opening each tab (median of %d, platform %s)\n", openings,
                qPrintable(QGuiApplication::platformName()));
    openTab(services, SettingsTab::general);  // warm-up: fonts, styles, icons
    for (SettingsTab tab : allSettingsTabs()) {
        std::vector<double> painted, whole, stall;
        for (int i = 0; i < openings; ++i) {
            const OpenFigures f = openTab(services, tab);
            painted.push_back(f.painted);
            whole.push_back(f.whole);
            stall.push_back(f.stall);
        }
        std::printf("  %-10s window painted %6.1fms   section painted %6.1fms   longest stall %6.1fms\n",
                    qPrintable(settingsTabRawValue(tab)), median(painted), median(whole), median(stall));
    }
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIntValue("QUIBRA_BENCH_OPEN_ONLY") == 1) {
        QTemporaryDir dir;
        SettingsModel settings(dir.path() + "/q.conf", nullptr, dir.path() + "/autostart");
        AppEvents events;
        printOpenings(PreferencesServices(settings, events));
        return 0;
    }
    const int count = envInt("QUIBRA_BENCH_FILES", 1000);
    const int megabytes = envInt("QUIBRA_BENCH_FILE_MB", 2);
    std::printf("Moving %d captures of %d MB (%d MB in all)\n", count, megabytes, count * megabytes);
    const QString base = QDir::tempPath();
    printMove("Same file system", moveCaptures(base, base, count, megabytes));
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        printMove("Another file system (/dev/shm)", moveCaptures(base, QStringLiteral("/dev/shm"), count, megabytes));
    }

    QTemporaryDir dir;
    SettingsModel settings(dir.path() + "/q.conf", nullptr, dir.path() + "/autostart");
    AppEvents events;
    const PreferencesServices services(settings, events);
    std::vector<double> window, empty;
    for (int i = 0; i < 15; ++i) {
        empty.push_back(firstPaint([] {
            auto *w = new ShellWindow(QStringLiteral("empty"));
            w->resize(760, 600);
            return w;
        }));
        window.push_back(firstPaint([&services] { return new SettingsView(services); }));
    }
    std::printf("Opening the window (median of 15)\n");
    std::printf("  preferences to first paint:   %.1fms\n", median(window));
    std::printf("  empty ShellWindow:            %.1fms   ratio %.1f\n", median(empty), median(window) / median(empty));
    return 0;
}
