// Capture Vault figures for folders and thumbnails: the folder scan of a save
// folder with 1,000 and 10,000 PNGs plus 50 short MP4s, the thumbnail cold
// fill of 150 captures at two sizes and of one 1500x30000 Scroll Snip (wall
// time, peak memory), and one frame at 1.5 s of a 1080p H.264 file by
// VideoFrameGrabber against the ffmpeg command line in the same run.
#include "capture/vault/CaptureFolderSync.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/CaptureThumbnailRenderer.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "core/SettingsModel.h"
#include "platform/media/VideoFrameGrabber.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>

namespace {

// Makes its own media with ffmpeg and QPainter, then measures thumbnails, folder scans and single
// frames in turn. main creates a short clip first and stops if that fails, because the thumbnail
// and scan parts put copies of it in the save folders they build. Both start a manager on such a
// folder and wait for its folderSyncFinished signal before they read the records. The frame part
// uses no manager and makes a longer clip of its own. Memory and CPU figures belong to the whole
// process, so the thumbnail rows take a baseline just before their work.
double medianMs(int runs, const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Needs at least one run. Three sorted times give index 1, five give index 2.
    return times[times.size() / 2];
}

// Peak resident memory of the process in MiB, and a reset of that peak so
// each section reports its own.
double peakRssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The label is six characters long, and what follows is a number and "kB". A value of
        // 524288 kB becomes 512 MiB. When the file or the line is not there, the result is -1.
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}
// Reads the memory resident now, not the peak. Taken before a section starts, it shows how much of
// the later peak was already there.
double rssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}
// Adds user and system time over all threads of this process, so a pool of workers can use more
// CPU time than wall time. Child processes such as ffmpeg are not counted.
double cpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
// Writing 5 to clear_refs makes Linux lower VmHWM to the current resident size. If the file cannot
// be opened, nothing is reported and the peak stays the highest since the process started.
void resetPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// True only if ffmpeg started, ended within ten minutes, did not crash and returned 0. Output
// files are overwritten without a question, and stdin is off so that it cannot wait for input.
bool ffmpeg(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Something like a screen: window chrome, flat panels, lines of text.
QImage screenLike(int width, int height, int seed) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(246, 246, 248));
    QPainter p(&img);
    // The caller's seed decides the words and the panel colour, so captures with different seeds
    // get different content while a repeated seed draws the same picture.
    QRandomGenerator rng(seed);
    p.setFont(QFont(QStringLiteral("Sans"), 11));
    for (int y = 0; y < height; y += 600) {
        p.fillRect(0, y, width, 36, QColor(225, 225, 230));
        p.fillRect(0, y + 36, width / 5, 564, QColor(236, 238, 242));
        p.fillRect(width / 3, y + 80, width / 3, 160, QColor(40 + rng.bounded(80), 120, 200));
        p.setPen(Qt::black);
        for (int line = 0; line < 14; ++line) {
            QString text;
            for (int w = 0; w < width / 60; ++w) text += QStringLiteral("word%1 ").arg(rng.bounded(1000));
            p.drawText(width / 5 + 12, y + 350 + line * 17, text);
        }
    }
    p.end();
    return img;
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Holds the settings a manager runs on, not the manager itself. The model is declared first
// because the adapter is built from it. Both callers create this object before their manager, so
// it is destroyed after it.
struct Vault {
    SettingsModel model;
    SettingsModelVaultSettings settings{model};
    Vault(const QString &dir, const QString &saveDir) : model(dir + "/q.conf", nullptr, dir + "/autostart") {
        model.setRecordingPath(saveDir);
        model.setAutoSaveScreenshots(true);
        // Well above the largest folder here, 10,000 PNGs plus 50 clips, so the history limit does
        // not cut the adopted list short.
        model.setHistoryMaxItems(100000);
    }
};

// For each count, fills a fresh folder, then times three things: the first sync from building the
// manager to its signal, a second sync with the files already known, and the merge alone.
void benchScan(const QString &root, const QString &clip) {
    std::printf(
        "Folder scan of a save folder (auto-save on): PNG captures plus 50 short MP4s; goal 10,000 files < 2 s\n");
    std::printf("%8s %10s %12s %12s %16s\n", "PNGs", "adopted", "scan ms", "rescan ms", "merge (main) ms");
    // A small real PNG: the scan reads headers only, so the size of the
    // file does not matter once it is in the page cache.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        screenLike(320, 200, 1).save(&buffer, "png");
    }
    // An unreadable clip gives an empty array, and the 50 .mp4 files are then written with no
    // content.
    const QByteArray mp4 = [&] {
        QFile f(clip);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (int count : {1000, 10000}) {
        const QString dir = root + QStringLiteral("/scan-%1").arg(count);
        const QString saves = dir + "/Saves";
        QDir().mkpath(saves);
        for (int i = 0; i < count; ++i) {
            writeBytes(saves + QStringLiteral("/Quibra Screenshot %1.png").arg(i, 5, 10, QLatin1Char('0')), png);
        }
        for (int i = 0; i < 50; ++i) writeBytes(saves + QStringLiteral("/snip-%1.mp4").arg(i), mp4);
        Vault settings(dir, saves);

        // The clock starts before the manager is built, so its construction is part of the scan
        // figure.
        QElapsedTimer t;
        t.start();
        auto vault = std::make_unique<CaptureHistoryManager>(settings.settings, nullptr, dir + "/support");
        // The spy can be attached only once the manager exists, so the signal has to arrive later,
        // through the event loop that wait() runs. Each wait() looks for a new emission, which
        // lets the same spy serve the rescan.
        QSignalSpy synced(vault.get(), &CaptureHistoryManager::folderSyncFinished);
        synced.wait(120000);
        const double scanMs = t.nsecsElapsed() / 1e6;
        // With every file taken in, this is 1,050 for the first row and 10,050 for the second.
        const size_t adopted = vault->records().size();

        // Everything known now: what every later start pays.
        t.restart();
        vault->syncWithFileSystem();
        synced.wait(120000);
        const double rescanMs = t.nsecsElapsed() / 1e6;

        // The part of an adoption that runs on the main thread.
        const std::vector<CaptureHistoryRecord> found = vault->records();
        int merged = 0;
        // Merging into an empty list makes each found record a new one, as in a first adoption.
        const double mergeMs = medianMs(3, [&] { CaptureFolderSync::merge({}, found, &merged); });
        vault->flush();
        std::printf("%8d %10zu %12.0f %12.0f %16.1f\n", count, adopted, scanMs, rescanMs, mergeMs);
    }
}

// First renders one very tall PNG by direct calls, beside a plain decode and scale as the peer,
// then has a manager's workers fill the thumbnails of 150 captures.
void benchThumbnails(const QString &root, const QString &clip) {
    std::printf("Thumbnail cold fill (pool of workers, results on the main thread)\n");
    std::printf("%-34s %9s %9s %13s %10s\n", "what", "wall ms", "CPU ms", "RSS before", "peak MiB");
    const QString tall = root + "/tall.png";
    screenLike(1500, 30000, 3).save(tall);
    for (int size : {256, 512}) {
        const double before = rssMiB();
        resetPeakRss();
        const double cpu = cpuSeconds();
        const double ms = medianMs(3, [&] { CaptureThumbnailRenderer::generateImageThumbnail(tall, size); });
        // The CPU time spans all three runs, so it is divided by 3 and is a mean, while the wall
        // time is a median.
        std::printf("%-34s %9.0f %9.0f %13.0f %10.0f\n", qPrintable(QStringLiteral("1500x30000 PNG at %1").arg(size)),
                    ms, (cpuSeconds() - cpu) * 1000 / 3, before, peakRssMiB());
    }
    {
        const double before = rssMiB();
        resetPeakRss();
        const double cpu = cpuSeconds();
        const double ms = medianMs(3, [&] {
            QImageReader reader(tall);
            // Holds the whole picture in memory before scaling: 1500 x 30000 pixels at four bytes
            // each are about 172 MiB. Keeping the aspect ratio inside 256 x 256 leaves an image
            // about 13 pixels wide. A failed read stays null through the scaling, so the check
            // after it catches both.
            const QImage small = reader.read().scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (small.isNull()) std::printf("  peer decode failed\n");
        });
        std::printf("%-34s %9.0f %9.0f %13.0f %10.0f\n", "  peer: full decode, then scale", ms,
                    (cpuSeconds() - cpu) * 1000 / 3, before, peakRssMiB());
    }

    const QString dir = root + "/thumbs";
    const QString saves = dir + "/Saves";
    QDir().mkpath(saves);
    // 150 captures as a vault holds them: screenshots of two screen sizes,
    // Scroll Snips and recordings.
    for (int i = 0; i < 150; ++i) {
        const QString stem = saves + QStringLiteral("/capture-%1").arg(i, 3, 10, QLatin1Char('0'));
        // The test for 15 comes first, so multiples of 30 are recordings. That gives 10 clips, 10
        // Scroll Snips, 70 pictures of 3024x1964 for odd numbers and 60 of 1920x1080 for even
        // ones.
        if (i % 15 == 0) {
            QFile::copy(clip, stem + ".mp4");
        } else if (i % 10 == 0) {
            screenLike(1500, 9000, i).save(stem + ".png");
        } else {
            screenLike(i % 2 ? 3024 : 1920, i % 2 ? 1964 : 1080, i).save(stem + ".png");
        }
    }
    Vault settings(dir, saves);
    auto vault = std::make_unique<CaptureHistoryManager>(settings.settings, nullptr, dir + "/support");
    QSignalSpy synced(vault.get(), &CaptureHistoryManager::folderSyncFinished);
    // The records are read only after the sync has ended; before that the list could lack
    // captures, and fewer thumbnails would be asked for.
    synced.wait(120000);
    const std::vector<CaptureHistoryRecord> records = vault->records();
    // The counter runs for the whole process, so only its growth during the fill is printed.
    const int mainBefore = CaptureThumbnailRenderer::rendersOnMainThread();

    const double before = rssMiB();
    resetPeakRss();
    const double cpu = cpuSeconds();
    QElapsedTimer t;
    t.start();
    int answered = 0;
    int failed = 0;
    for (int size : {256, 512}) {
        for (const CaptureHistoryRecord &r : records) {
            // The callback holds references to the local counters, so this function must not
            // return before the last answer. The counters are plain ints, which relies on the
            // answers arriving on the main thread.
            vault->thumbnailAsync(r, size, [&](std::optional<QImage> image) {
                ++answered;
                if (!image) ++failed;
            });
        }
    }
    // Two sizes per record, so 300 answers for 150 captures. The loop below ends only when each
    // request has been answered, failed ones included; it runs the event loop in slices of up to
    // 50 ms.
    const int wanted = static_cast<int>(records.size()) * 2;
    while (answered < wanted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The fill runs once, as a second pass could find its thumbnails in the cache, so here the CPU
    // time is not divided.
    std::printf("%-34s %9.0f %9.0f %13.0f %10.0f\n", "150 captures x {256, 512}", t.nsecsElapsed() / 1e6,
                (cpuSeconds() - cpu) * 1000, before, peakRssMiB());
    std::printf("  %d thumbnails, %d failed; cache %.1f of %.0f MiB in %d entries\n", answered, failed,
                vault->thumbnails().cache().bytes() / 1048576.0, vault->thumbnails().cache().byteLimit() / 1048576.0,
                vault->thumbnails().cache().count());
    std::printf("Thumbnail renders on the main thread during the fill: %d (goal 0)\n\n",
                CaptureThumbnailRenderer::rendersOnMainThread() - mainBefore);
}

// Compares a grab inside this process with a whole ffmpeg run, whose time is the 1.00 of the ratio
// column. Starting ffmpeg alone is timed too, to show how much of the peer's time is not decoding.
void benchFrame(const QString &root) {
    std::printf("\nOne frame at 1.5 s of a 1080p H.264 file (libx264 defaults, 4 s, key frame at 0), median of 5\n");
    const QString file = root + "/1080p.mp4";
    // At 30 frames a second, 1.5 s is frame 45 counted from 0. With the key frame at 0, an exact
    // grab has to decode its way forward to it.
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "4", "-c:v", "libx264", "-pix_fmt",
                 "yuv420p", file})) {
        std::printf("  ffmpeg could not make the clip\n");
        return;
    }
    const double start = medianMs(5, [&] { ffmpeg({"-version"}); });
    // With -ss before -i, ffmpeg seeks in the input instead of decoding and dropping all that
    // comes earlier. Raw output to /dev/null keeps encoding and disk writes out of the time.
    const double peer = medianMs(5, [&] {
        ffmpeg({"-ss", "1.5", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "/dev/null"});
    });
    std::printf("%-52s %9s %8s\n", "", "ms", "ratio");
    std::printf("%-52s %9.1f %8s\n", "ffmpeg -ss 1.5 -i FILE -frames:v 1 (to raw BGRA)", peer, "1.00");
    std::printf("%-52s %9.1f %8.2f\n", "  of which starting ffmpeg (ffmpeg -version)", start, start / peer);
    // Opens the file anew in each run, so opening counts here as it does for ffmpeg. The ok flag
    // is set again each time, so the "(failed)" mark speaks for the last run.
    auto run = [&](const char *name, int threads, VideoFrameRequest request) {
        MediaReadOptions options;
        options.decoderThreads = threads;
        bool ok = true;
        const double ms = medianMs(5, [&] {
            auto grabber = VideoFrameGrabber::open(file, options);
            ok = grabber && grabber->frameAt(1.5, request);
        });
        std::printf("%-52s %9.1f %8.2f%s\n", name, ms, ms / peer, ok ? "" : "  (failed)");
    };
    run("VideoFrameGrabber exact, full size, 1 thread", 1, {});
    run("VideoFrameGrabber exact, full size, auto threads", 0, {});
    // Asks for a picture for a 512 x 512 box and allows a second either way, so a frame between
    // 0.5 s and 2.5 s will do.
    run("VideoFrameGrabber thumbnail (512, +-1 s), 1 thread", 1, {QSize(512, 512), 1.0, 1.0});
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    // Sets the limit for one decoded image to 1024 MiB. The tall PNG needs about 172 MiB at four
    // bytes per pixel.
    QImageReader::setAllocationLimit(1024);
    QTemporaryDir dir;
    const QString clip = dir.filePath("short.mp4");
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-t", "3", "-c:v", "libx264", "-preset",
                 "veryfast", "-pix_fmt", "yuv420p", clip})) {
        std::printf("ffmpeg is needed for this benchmark\n");
        return 1;
    }
    // Thumbnails come first, so memory left over from the large folder scans cannot raise their
    // resident and peak figures.
    benchThumbnails(dir.path(), clip);
    benchScan(dir.path(), clip);
    benchFrame(dir.path());
    return 0;
}
