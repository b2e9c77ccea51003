// A full snip to a PNG file in a Wayland session (the screen through the
// desktop portal's Screenshot), beside grim, the wlroots screenshot tool,
// started per capture as a shortcut would. Run in the headless Wayland test
// session: QUIBRA_TEST_WAYLAND=1 scripts/test-session build/bench/wayland/bench_wayland_snip
//
// The runs interleave (ours, grim, ours, …) so both see the same machine
// load; each run's two files are checked to hold pictures of the same size.
// The desktop shows the session's solid background and a few X windows.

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
    std::vector<double> encodes, decodes, bare;
    int adopted = 0;
    for (int run = 0; run < kRuns; ++run) {
        const QString ourFile = folder.filePath(QStringLiteral("ours-%1.png").arg(run));
        QElapsedTimer timer;
        timer.start();
        const QImage image = screen.grabber->grabFullDisplay();
        grabs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // As the vault's writer does: the portal's PNG kept where it can be,
        // else the picture encoded.
        const QByteArray portalFile = screen.grabber->lastGrabFile();
        std::optional<QByteArray> png = image.isNull() ? std::nullopt : CapturePng::adopt(portalFile, image);
        adopted += png.has_value();
        if (!png && !image.isNull()) png = CapturePng::encode(image);
        if (!png || !writeFile(ourFile, *png)) {
            std::printf("bench_wayland_snip: our snip failed (%s)\n", qPrintable(screen.grabber->lastError().cause));
            return 1;
        }
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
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
        timer.restart();
        QProcess process;
        process.start(QStringLiteral("grim"), {grimFile});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            std::printf("bench_wayland_snip: grim failed\n");
            return 1;
        }
        grim.push_back(double(timer.nsecsElapsed()) / 1e6);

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
        "full snip to PNG, %d runs interleaved, medians: quibra (portal) %.1f ms (of which the portal's "
        "picture %.1f ms, decoding its file %.1f ms), grim %.1f ms, ratio %.2f; the portal's PNG kept as the file in "
        "%d of %d runs\n",
        kRuns, o, median(grabs), median(decodes), g, o / g, adopted, kRuns);
    std::printf("  the portal's Screenshot call alone (its file unread): %.1f ms; ours beyond it: %.1f ms\n",
                median(bare), o - median(bare));
    std::printf("  encoding the picture and writing that instead: %.1f ms (ratio %.2f with it)\n", median(encodes),
                (median(grabs) + median(encodes)) / g);
    return 0;
}
