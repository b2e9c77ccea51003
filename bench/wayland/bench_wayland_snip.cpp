// A full snip to a PNG file in a Wayland session (the screen through the
// desktop portal's Screenshot), beside grim, the wlroots screenshot tool,
// started per capture as a shortcut would. Run in the headless Wayland test
// session: QUIBRA_TEST_WAYLAND=1 scripts/test-session build/bench/wayland/bench_wayland_snip
//
// The runs interleave (ours, grim, ours, …) so both see the same machine
// load; each run's two files are checked to hold pictures of the same size.
// The desktop shows the session's solid background and a few X windows.
// Then the whole program as a user runs it: `quibra --action full-snip` to
// the capture's PNG on disk, each round beside grim again, and the ratio
// taken per round (so a burst of load meets both sides of a round); with
// QUIBRA_BENCH_BASELINE=<an older quibra> that build's rounds follow, each
// beside grim too. The machine's load is printed with every row.

#include "../capture/AppProcess.h"
#include "app/PlatformLoader.h"
#include "capture/vault/CapturePng.h"
#include "platform/ScreenGrabber.h"
#include "platform/TopLevelWindows.h"
#include "platform/portal/PortalRequest.h"
#include "testing/XcbSolidWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 15;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The portal's Screenshot call alone, its file removed unread: what any
// client of the portal waits for before its own work starts.
bool barePortalShot() {
    const PortalRequest::Reply reply = PortalRequest::call(
        PortalEndpoint{}, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
        {QString()}, {{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}}, 20000);
    if (!reply.succeeded()) return false;
    return QFile::remove(QUrl(reply.results.value(QStringLiteral("uri")).toString()).toLocalFile());
}

// The one-minute load average now.
double loadNow() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// grim to a file, timed; negative when it failed.
double timedGrim(const QString &file) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("grim"), {file});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// `binary`'s full snips to PNG beside grim's, round by round; false when a
// side failed. Prints the medians and the median of the rounds' ratios.
bool wholeProgramRounds(const QString &name, const QString &binary, const QString &folder) {
    AppProcess app(binary);
    if (!app.start(60000)) {
        std::printf("bench_wayland_snip: %s did not start\n", qPrintable(name));
        return false;
    }
    // The first snip loads what later ones reuse (the first screenshot's set-up).
    (void)app.timedAction(QStringLiteral("full-snip"));
    app.waitFollowUpDone(1);
    std::vector<double> ours, grim, ratios;
    const double loadBefore = loadNow();
    for (int run = 0; run < kRuns; ++run) {
        const AppProcess::TimedCapture snip = app.timedAction(QStringLiteral("full-snip"));
        if (!snip.file) {
            std::printf("bench_wayland_snip: %s took no snip\n", qPrintable(name));
            return false;
        }
        const double peer = timedGrim(folder + QStringLiteral("/app-grim-%1.png").arg(run));
        if (peer < 0) return false;
        if (QImage(*snip.file).size() != QImage(folder + QStringLiteral("/app-grim-%1.png").arg(run)).size()) {
            std::printf("bench_wayland_snip: %s's snip and grim's differ in size\n", qPrintable(name));
            return false;
        }
        ours.push_back(snip.ms);
        grim.push_back(peer);
        ratios.push_back(snip.ms / peer);
        // What follows a snip (recognition, the card) is over before grim's
        // next round or ours.
        app.waitFollowUpDone(run + 2);
    }
    std::printf(
        "%s, `quibra --action full-snip` to the PNG on disk, %d rounds each beside grim: %.1f ms, grim %.1f "
        "ms, median of the rounds' ratios %.2f (load %.1f → %.1f)\n",
        qPrintable(name), kRuns, median(ours), median(grim), median(ratios), loadBefore, loadNow());
    app.stop();
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::printf("bench_wayland_snip: skipped (needs QUIBRA_TEST_WAYLAND=1 scripts/test-session)\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    XcbSolidWindow red(QRect(100, 100, 600, 400), 0xcc3311);
    XcbSolidWindow green(QRect(900, 300, 500, 500), 0x22aa44);

    const PlatformLoader loader{QString()};
    if (!loader.screenThroughPortal()) {
        std::printf("bench_wayland_snip: the screen does not go through the portal here\n");
        return 1;
    }
    PlatformLoader::ScreenAccess screen = loader.screenAccess();
    QTemporaryDir folder;
    std::vector<double> ours, grabs, grim;
    std::vector<double> encodes, decodes, bare, ratios;
    int adopted = 0;
    const double loadBefore = loadNow();
    for (int run = 0; run < kRuns; ++run) {
        const QString ourFile = folder.filePath(QStringLiteral("ours-%1.png").arg(run));
        QElapsedTimer timer;
        timer.start();
        // As the vault's writer does: the portal's PNG written as the file
        // before the picture is decoded where it can be, else after the
        // grab, else the picture encoded.
        double fileAt = -1;
        screen.grabber->setFileHandler([&](const ScreenGrabber::GrabFile &file) {
            const std::optional<QByteArray> png = CapturePng::adopt(file.png, file.pixels, file.ratio);
            if (png && writeFile(ourFile, *png)) fileAt = double(timer.nsecsElapsed()) / 1e6;
        });
        const QImage image = screen.grabber->grabFullDisplay();
        screen.grabber->setFileHandler({});
        grabs.push_back(double(timer.nsecsElapsed()) / 1e6);
        const QByteArray portalFile = screen.grabber->lastGrabFile();
        if (fileAt < 0) {
            std::optional<QByteArray> png = image.isNull() ? std::nullopt : CapturePng::adopt(portalFile, image);
            if (!png && !image.isNull()) png = CapturePng::encode(image);
            if (!png || !writeFile(ourFile, *png)) {
                std::printf("bench_wayland_snip: our snip failed (%s)\n",
                            qPrintable(screen.grabber->lastError().cause));
                return 1;
            }
            fileAt = double(timer.nsecsElapsed()) / 1e6;
        } else {
            ++adopted;
        }
        ours.push_back(fileAt);
        // Of the portal's picture: decoding its file (on the grab's worker).
        timer.restart();
        if (!portalFile.isEmpty() && QImage::fromData(portalFile).isNull()) return 1;
        decodes.push_back(double(timer.nsecsElapsed()) / 1e6);
        // What encoding the picture again (the way without the portal's file)
        // would have cost on top, for comparison.
        timer.restart();
        const auto encoded = CapturePng::encode(image);
        if (!encoded || !writeFile(folder.filePath(QStringLiteral("encoded-%1.png").arg(run)), *encoded)) return 1;
        encodes.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        if (!barePortalShot()) {
            std::printf("bench_wayland_snip: the bare portal call failed\n");
            return 1;
        }
        bare.push_back(double(timer.nsecsElapsed()) / 1e6);

        const QString grimFile = folder.filePath(QStringLiteral("grim-%1.png").arg(run));
        const double peer = timedGrim(grimFile);
        if (peer < 0) {
            std::printf("bench_wayland_snip: grim failed\n");
            return 1;
        }
        grim.push_back(peer);
        ratios.push_back(ours.back() / peer);

        const QSize ourSize = QImage(ourFile).size();
        const QSize grimSize = QImage(grimFile).size();
        if (ourSize != grimSize) {
            std::printf("bench_wayland_snip: pictures differ in size: ours %dx%d, grim %dx%d\n", ourSize.width(),
                        ourSize.height(), grimSize.width(), grimSize.height());
            return 1;
        }
    }
    const double o = median(ours), g = median(grim);
    std::printf(
        "full snip to PNG, %d runs interleaved, medians: quibra (portal) %.1f ms to the file on disk (the grab "
        "with its decode %.1f ms, decoding the file alone %.1f ms), grim %.1f ms, ratio %.2f (median of the "
        "rounds' %.2f, load %.1f → %.1f); the portal's PNG written before its decode in %d of %d runs\n",
        kRuns, o, median(grabs), median(decodes), g, o / g, median(ratios), loadBefore, loadNow(), adopted, kRuns);
    std::printf("  the portal's Screenshot call alone (its file unread): %.1f ms; ours beyond it: %.1f ms\n",
                median(bare), o - median(bare));
    std::printf("  encoding the picture and writing that instead: %.1f ms (ratio %.2f with it)\n", median(encodes),
                (median(grabs) + median(encodes)) / g);

    if (!wholeProgramRounds(QStringLiteral("this build"), QStringLiteral(QUIBRA_BINARY), folder.path())) return 1;
    const QString baseline = qEnvironmentVariable("QUIBRA_BENCH_BASELINE");
    if (!baseline.isEmpty() && !wholeProgramRounds(QStringLiteral("the build before"), baseline, folder.path()))
        return 1;
    return 0;
}
