// The tray menu while a video uploads: a progress tick every 16 ms for 10 s,
// each handled as the shell handles it (the icon, then the menu). Measures
// the time per update against the 1 ms goal and counts the menu rebuilds
// (none expected while only the percentage changes) and the icon changes;
// then the cost of drawing the ring icon itself, which a timer does a few
// times a second outside the updates.
// No peer has this menu; the limit is the goal itself.
//
// Runs offscreen; no display needed.

#include "recording/session/RecorderState.h"
#include "app/StatusIcons.h"
#include "app/TrayStatusItem.h"
#include "app/UploadProgressSource.h"
#include "core/PermissionsSource.h"
#include "core/SettingsModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class TickingUpload : public UploadProgressSource {
public:
    std::optional<VideoUploadStatus> status;
    std::optional<VideoUploadStatus> activeVideoUpload() const override { return status; }
};

class Granted : public PermissionsSource {
public:
    void refresh() override {}
    bool needsOnboarding() const override { return false; }
    bool screenRecordingGranted() const override { return true; }
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

}  // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
    RecorderState recorder;
    TickingUpload uploads;
    Granted permissions;
    TrayStatusItem item({settings, recorder, uploads, permissions});
    item.updateAvailability = [] { return TrayStatusItem::UpdateAvailability{true, {}}; };
    item.createStatusItem();
    item.rebuildStatusMenu();

    constexpr int kTickMs = 16;
    constexpr int kDurationMs = 10000;
    uploads.status = VideoUploadStatus{QStringLiteral("team-demo.mp4"), 0.0};
    std::vector<double> micros;
    std::vector<double> withIcon;
    std::vector<double> textOnly;
    const int rebuildsBefore = item.menuRebuilds();
    QElapsedTimer clock;
    clock.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 elapsed = clock.elapsed();
        uploads.status->progress = double(elapsed) / kDurationMs;
        const int iconsBefore = item.iconChanges();
        QElapsedTimer one;
        one.start();
        item.updateStatusIcon();
        item.rebuildStatusMenu();
        const double us = one.nsecsElapsed() / 1e3;
        micros.push_back(us);
        (item.iconChanges() != iconsBefore ? withIcon : textOnly).push_back(us);
        if (elapsed >= kDurationMs) app.quit();
    });
    ticker.start(kTickMs);
    app.exec();

    // The first tick shows the upload line: one rebuild for the new entry.
    const int rebuilds = item.menuRebuilds() - rebuildsBefore;
    double sum = 0;
    for (const double m : micros) sum += m;
    const double mean = sum / double(micros.size());
    std::printf("status menu, upload tick every %d ms for %d s: %zu updates\n", kTickMs, kDurationMs / 1000,
                micros.size());
    std::printf(
        "  time per update: mean %.0f us, median %.0f us, p99 %.0f us, max %.0f us (goal < 1000 us: "
        "mean at %.2fx of the limit)\n",
        mean, percentile(micros, 0.5), percentile(micros, 0.99), percentile(micros, 1.0), mean / 1000.0);
    std::printf(
        "  updates that redrew the icon at once: %zu, median %.0f us, p99 %.0f us; the others: %zu, median %.0f us, "
        "p99 %.0f us\n",
        withIcon.size(), percentile(withIcon, 0.5), percentile(withIcon, 0.99), textOnly.size(),
        percentile(textOnly, 0.5), percentile(textOnly, 0.99));
    std::printf("  menu rebuilds: %d (1 for the upload line appearing, none for the percentage)\n", rebuilds);
    std::printf("  icon changes: %d (the ring is redrawn at most every %d ms, on a timer)\n", item.iconChanges(),
                TrayStatusItem::kUploadLineIntervalMs);
    std::printf("  upload line: \"%s\"\n", qPrintable(item.menu()->actions().at(6)->text()));

    // Drawing the tray icon alone, every size, for each whole percent.
    StatusButtonState ring;
    ring.look = StatusButtonState::Look::uploading;
    QElapsedTimer draw;
    draw.start();
    for (int percent = 0; percent <= 100; ++percent) {
        ring.ringProgress = percent / 100.0;
        StatusIcons::trayIcon(ring);
    }
    std::printf("  drawing the ring icon (all six sizes): %.0f us each\n", draw.nsecsElapsed() / 1e3 / 101);
    return rebuilds <= 1 ? 0 : 1;
}
