// Still capture, measured under Xvfb at 1920x1080 and 3840x2160 (each size
// on a display of its own, started here):
//
//  - full-display capture to a PNG on disk, as the vault writes it (grab,
//    encode, exclusive create with fsync), against maim, scrot, ImageMagick
//    `import -window root` and `flameshot full -p` (in-process, for the cost
//    of each step); the fair comparison, whole processes on both sides
//    (`quibra --action`, the global shortcut, scrot, maim, `flameshot gui`),
//    is in WholeProcessFigures.cpp;
//  - the raw grab (ScreenGrabber, a fresh shared-memory segment per still)
//    against the shared-memory limit of the same run: one xcb_shm_get_image
//    into a segment attached once;
//  - request to area-selection overlay painted (the overlay's first paint)
//    and on screen (another client reads the dimmed pixels);
//  - capture to quick-access card on screen: recorded in the vault, the card
//    window built, painted and seen by another client.
//
// The screen shows a busy synthetic desktop (gradients, text, a noisy
// photo-like area) so PNG encoding does real work, with a tray (trayer, when
// installed) as on a usual desktop: the applications dock their icons there
// instead of showing a window. Medians of several runs; with
// QUIBRA_BENCH_SAMPLES=1 every run's figure too, round by round, for pooling
// runs of the bench.

#include "app/CaptureWindowContents.h"
#include "app/FloatingCards.h"
#include "app/UploadProgressSource.h"
#include "capture/AreaSelectionSession.h"
#include "capture/DesktopFrames.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/ScreenshotManager.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/CapturePng.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "capture/vault/SnipUploader.h"
#include "core/AppEvents.h"
#include "core/SettingsModel.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11TopLevelWindows.h"
#include "support/AtomicFile.h"
#include "capture/ScreenProbe.h"
#include "capture/WholeProcessFigures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QImageReader>
#include <QScreen>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 7;

// QUIBRA_BENCH_QUICK=1 (make bench's default): only the whole-process rows
// against the peers, 5 rounds each, the overlay at 4K only.
bool quickRun() {
    return qEnvironmentVariableIntValue("QUIBRA_BENCH_QUICK") == 1;
}

// QUIBRA_BENCH_ONLY=overlay: only the whole-process overlay rows, at 4K.
bool overlayOnly() {
    return qEnvironmentVariable("QUIBRA_BENCH_ONLY") == QLatin1String("overlay");
}

// QUIBRA_BENCH_ONLY=full-snip: only the whole-process full-snip rows;
// QUIBRA_BENCH_SIZES=3840x2160 (a comma-separated list) picks the displays.
bool fullSnipOnly() {
    return qEnvironmentVariable("QUIBRA_BENCH_ONLY") == QLatin1String("full-snip");
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The first value alone (cold: fresh memory, nothing mapped yet), then the
// median of the others (warm).
QString coldWarm(const std::vector<double> &values) {
    if (values.empty()) return QStringLiteral("n/a");
    if (values.size() == 1) return QStringLiteral("%1 ms").arg(values[0], 0, 'f', 1);
    return QStringLiteral("first %1 ms, then %2 ms")
        .arg(values[0], 0, 'f', 1)
        .arg(median(std::vector<double>(values.begin() + 1, values.end())), 0, 'f', 1);
}

double msSince(const QElapsedTimer &timer) {
    return timer.nsecsElapsed() / 1e6;
}

// A picture that looks like a working desktop: gradients, a page of text and
// a noisy photo-like area.
QImage busyDesktop(const QSize &size) {
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    const int width = size.width(), height = size.height();
    QLinearGradient back(0, 0, width, height);
    back.setColorAt(0, QColor(38, 70, 120));
    back.setColorAt(1, QColor(200, 150, 110));
    painter.fillRect(picture.rect(), back);
    painter.fillRect(QRect(width / 20, height / 12, width * 11 / 20, height * 3 / 4), QColor(250, 250, 248));
    QFont font = painter.font();
    font.setPixelSize(std::max(12, height / 70));
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 35));
    const int line = font.pixelSize() + 6;
    for (int y = height / 12 + line; y < height * 5 / 6; y += line) {
        painter.drawText(width / 20 + 20, y,
                         QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, 0123456789 — "
                                        "quarterly numbers, notes and links")
                             .arg(y));
    }
    painter.end();
    QRandomGenerator random(7);
    const QRect photo(width * 13 / 20, height / 8, width * 3 / 10, height / 2);
    for (int y = photo.top(); y < photo.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = photo.left(); x < photo.right(); ++x) {
            const int grain = int(random.bounded(24));
            row[x] = qRgb((x * 3 / 4 + grain) & 255, (y / 2 + grain) & 255, ((x + y) / 5 + grain) & 255);
        }
    }
    return picture;
}

// Makes `picture` the root window's background: the desktop itself, below
// every window, with no window a click could take.
void paintRootBackground(const QImage &picture) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(picture.width()),
                      uint16_t(picture.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    const int rowsPerRequest = std::max(1, (1 << 16) / picture.width());
    for (int y = 0; y < picture.height(); y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, picture.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(picture.width()), uint16_t(rows), 0,
                      int16_t(y), 0, screen->root_depth, uint32_t(picture.bytesPerLine() * rows),
                      picture.constScanLine(y));
    }
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_free_pixmap(c, pixmap);
    xcb_free_gc(c, gc);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// One xcb_shm_get_image of the root into a segment attached once.
double sharedMemoryLimit(const QSize &size) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const size_t bytes = size_t(size.width()) * size.height() * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void *memory = shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    std::free(xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 0)));
    shmctl(id, IPC_RMID, nullptr);
    std::vector<double> times;
    for (int i = 0; i < kRuns + 1; ++i) {
        QElapsedTimer timer;
        timer.start();
        std::free(
            xcb_shm_get_image_reply(c,
                                    xcb_shm_get_image(c, root, 0, 0, uint16_t(size.width()), uint16_t(size.height()),
                                                      ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                    nullptr));
        if (i > 0) times.push_back(msSince(timer));  // the first touches fresh pages
    }
    xcb_shm_detach(c, segment);
    xcb_disconnect(c);
    shmdt(memory);
    return median(times);
}

double peer(const QString &program, const std::function<QStringList(const QString &)> &arguments, const QString &dir,
            QString *why) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        *why = QStringLiteral("not installed");
        return -1;
    }
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const QString target = dir + QStringLiteral("/%1-%2.png").arg(program).arg(i);
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments(target));
        process.waitForFinished(30000);
        const double elapsed = msSince(timer);
        if (process.exitCode() != 0 || !QFileInfo(target).size()) {
            *why = QStringLiteral("failed: ") + QString::fromUtf8(process.readAll()).simplified().left(120);
            return -1;
        }
        times.push_back(elapsed);
    }
    return median(times);
}

int runOnDisplay() {
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    paintRootBackground(busyDesktop(size));
    QTemporaryDir dir;
    std::printf("--- %dx%d\n", size.width(), size.height());

    // The whole application against the peers, each a process of its own.
    const QString quibra = qEnvironmentVariable("QUIBRA_BENCH_OURS", QStringLiteral(QUIBRA_BINARY));
    // QUIBRA_BENCH_ROUNDS: rounds of the whole-process rows (default 5 quick, else 7).
    const int runs = qEnvironmentVariableIntValue("QUIBRA_BENCH_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("QUIBRA_BENCH_ROUNDS")
                         : (quickRun() ? 5 : kRuns);
    if (!overlayOnly()) WholeProcessFigures::fullSnipToDisk(size, quibra, dir.path(), runs);
    if (fullSnipOnly()) return 0;
    if (!quickRun() || size.height() >= 2160) WholeProcessFigures::overlayOnScreen(size, quibra, runs);
    if (quickRun() || overlayOnly()) return 0;

    // Full display to a PNG on disk, through the screenshot service.
    X11ScreenGrabber grabber;
    X11TopLevelWindows windows(grabber.display());
    ScreenshotManager screenshots(grabber, windows);
    std::vector<double> ours, grabs;
    qint64 pngBytes = 0;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer fresh;
        fresh.start();
        (void)grabber.grabFullDisplay();
        grabs.push_back(msSince(fresh));
        QElapsedTimer timer;
        timer.start();
        const QImage image = *screenshots.captureFullDisplay();
        const auto png = CapturePng::encode(image);
        AtomicFile::createExclusive(dir.filePath(QStringLiteral("ours-%1.png").arg(i)), *png, 0600);
        ours.push_back(msSince(timer));
        pngBytes = png->size();
    }
    const double oursMs = median(ours);
    std::printf("full display to PNG on disk: quibra %.1f ms median, %s (%lld KiB PNG)\n", oursMs,
                qPrintable(coldWarm(ours)), pngBytes / 1024);
    struct Peer {
        const char *name;
        QString program;
        std::function<QStringList(const QString &)> arguments;
    };
    const std::vector<Peer> peers = {
        {"maim", "maim", [](const QString &t) { return QStringList{t}; }},
        {"scrot", "scrot",
         [](const QString &t) {
             return QStringList{QStringLiteral("-o"), t};
         }},
        {"import -window root", "import",
         [](const QString &t) {
             return QStringList{QStringLiteral("-window"), QStringLiteral("root"), t};
         }},
        {"flameshot full -p", "flameshot",
         [](const QString &t) {
             return QStringList{QStringLiteral("full"), QStringLiteral("-p"), t};
         }},
    };
    // In-process figure only: the peers below are whole processes, so the
    // comparison with them is made by WholeProcessFigures.
    for (const Peer &p : peers) {
        QString why;
        const double ms = peer(p.program, p.arguments, dir.path(), &why);
        if (ms < 0) {
            std::printf("  %-22s %s\n", p.name, qPrintable(why));
        } else {
            std::printf("  %-22s %7.1f ms (whole process)\n", p.name, ms);
        }
    }

    // Raw grab against the shared-memory limit: the desktop stream the
    // capture services keep warm, and a still of a fresh stream for contrast.
    DesktopFrames frames(grabber);
    std::vector<double> warm;
    for (int i = 0; i < kRuns + 1; ++i) {
        QElapsedTimer timer;
        timer.start();
        const DesktopSnapshot snapshot = frames.grab();
        if (i > 0 && !snapshot.image.isNull()) warm.push_back(msSince(timer));
    }
    frames.release();
    const double limit = sharedMemoryLimit(size);
    std::printf(
        "raw grab: warm stream %.2f ms, shared-memory limit %.2f ms, ratio %.2f (goal within 2x); "
        "a still through a fresh stream %.2f ms\n",
        median(warm), limit, median(warm) / limit, median(grabs));

    // Request to overlay painted and on screen.
    ScreenProbe probe;
    const QPoint spot(size.width() * 3 / 4, size.height() / 20);
    std::vector<double> painted, onScreen;
    for (int i = 0; i < kRuns; ++i) {
        const quint32 before = probe.pixel(spot);
        QSignalSpy shown(&screenshots, &ScreenshotManager::selectionShown);
        QElapsedTimer timer;
        timer.start();
        screenshots.capturePartial([](std::optional<QImage>) {});
        if (!shown.count() && !shown.wait(5000)) break;
        painted.push_back(msSince(timer));
        if (probe.waitChange(spot, before)) onScreen.push_back(msSince(timer));

        screenshots.currentSelection()->cancel();
        QElapsedTimer gone;
        gone.start();
        while (probe.pixel(spot) != before && gone.elapsed() < 2000) QCoreApplication::processEvents();
    }
    std::printf("in-process request to overlay painted: %s; on screen: %s (the first is this process's first)\n",
                qPrintable(coldWarm(painted)), qPrintable(coldWarm(onScreen)));

    // Capture to card on screen.
    SettingsModel settings(dir.filePath(QStringLiteral("q.conf")), nullptr, dir.filePath(QStringLiteral("autostart")));
    settings.setRecordingPath(dir.path());
    SettingsModelVaultSettings vaultSettings(settings);
    CaptureHistoryManager vault(vaultSettings, nullptr, dir.filePath(QStringLiteral("support")));
    vault.waitForLoad();
    ClipboardWriter clipboard;
    UnavailableSnipUploader uploader;
    QuickAccessOverlayManager::Services services(settings, clipboard, uploader);
    services.vault = [&vault] { return &vault; };
    QuickAccessOverlayManager quickAccess(std::move(services));
    UploadProgressSource uploads;
    AppEvents events;
    CaptureWindowContents contents(quickAccess, settings, events);
    FloatingCards cards(settings, uploads, quickAccess, contents);
    QObject::connect(&quickAccess, &QuickAccessOverlayManager::currentItemChanged, &cards,
                     [&cards] { cards.syncQuickAccessWindow(); });
    const QImage still = grabber.grabFullDisplay();
    // The card's middle, bottom right by default.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint cardSpot(area.right() - 22 - 191, area.bottom() - 22 - 63);
    std::vector<double> recorded, card;
    for (int i = 0; i < kRuns; ++i) {
        const quint32 before = probe.pixel(cardSpot);
        QSignalSpy handled(&quickAccess, &QuickAccessOverlayManager::captureHandled);
        QElapsedTimer timer;
        timer.start();
        quickAccess.show(still, false);
        if (!handled.wait(10000)) break;
        recorded.push_back(msSince(timer));
        if (probe.waitChange(cardSpot, before)) card.push_back(msSince(timer));
        quickAccess.dismiss();
        QElapsedTimer gone;
        gone.start();
        while (probe.pixel(cardSpot) != before && gone.elapsed() < 2000) QCoreApplication::processEvents();
    }
    std::printf("capture to card on screen: %s (recorded in the vault after %s)\n", qPrintable(coldWarm(card)),
                qPrintable(coldWarm(recorded)));
    vault.flush();
    clipboard.drain();
    std::fflush(stdout);
    return 0;
}

// Starts Xvfb with a window manager at `size` and runs this program on it.
int runSize(const QString &self, const QString &size) {
    int display = 150;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))) ++display;
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                size + QStringLiteral("x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    for (int i = 0; i < 100 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); ++i) {
        QThread::msleep(50);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUIBRA_BENCH_XSERVER_PID"), QString::number(xvfb.processId()));
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QThread::msleep(300);
    QProcess tray;
    tray.setProcessEnvironment(env);
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.setStandardErrorFile(QProcess::nullDevice());
    if (!QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
        tray.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                    QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                    QStringLiteral("24")});
        QThread::msleep(300);
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(self, {QStringLiteral("--on-display")});
    child.waitForFinished(900000);
    tray.terminate();
    tray.waitForFinished(3000);
    wm.terminate();
    wm.waitForFinished(3000);
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return child.exitCode();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--on-display") {
        QApplication app(argc, argv);
        QImageReader::setAllocationLimit(2048);
        return runOnDisplay();
    }
    QCoreApplication app(argc, argv);
    int status = 0;
    const QStringList sizes = qEnvironmentVariable("QUIBRA_BENCH_SIZES", QStringLiteral("1920x1080,3840x2160"))
                                  .split(u',', Qt::SkipEmptyParts);
    for (const QString &size : sizes) {
        if (overlayOnly() && size.startsWith(QLatin1String("1920"))) continue;
        status |= runSize(QCoreApplication::applicationFilePath(), size);
    }
    return status;
}
