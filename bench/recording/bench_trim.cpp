// Trim export and trim window figures on a generated 10-minute 1080p take:
// our export against ffmpeg's stream copy (-ss/-to, -c copy, faststart) and
// an ffmpeg re-encode of the same range, wall time and CPU as ratios; the
// time to the first and to all 12 timeline thumbnails; the latency of the
// preview's exact seeks while paused.
#include "BenchProcesses.h"
#include "platform/media/VideoFrameGrabber.h"
#include "platform/media/VideoProbe.h"
#include "platform/media/VideoTrimmer.h"
#include "recording/trim/TrimMath.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The take has a key frame at least every second (30 frames at 30 fps), so a start 0.456 s into a
// second is very unlikely to meet one. That makes a frame-exact start harder than a plain stream
// copy from a key frame. The range keeps 333.333 s of the 600.
constexpr double kStart = 123.456;
constexpr double kEnd = 456.789;

struct Cost {
    double wallMs = 0;
    double cpuSeconds = 0;
};

// Runs one ffmpeg command to its end and returns what it cost. The -y lets it overwrite the
// outputs that earlier runs left in the bench folder, and -nostdin keeps it from reading the
// terminal. A non-zero exit is only reported on stderr; the caller still gets the times.
Cost runFfmpeg(const QStringList &arguments) {
    QElapsedTimer wall;
    wall.start();
    const auto child = BenchProcesses::spawn(
        "ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    int exitCode = -1;
    const double cpu = BenchProcesses::wait(child, &exitCode);
    if (exitCode != 0) std::fprintf(stderr, "ffmpeg failed (%d)\n", exitCode);
    return {double(wall.elapsed()), cpu};
}

// Reuses a take from an earlier run if there is one, so after changing the arguments below the old
// file must be deleted by hand. ffmpeg writes to a ".part.mp4" name that is renamed at the end, so
// a take cut short by an interruption isn't mistaken for a finished one. The name must still end
// in .mp4, from which ffmpeg picks the container.
bool makeTake(const QString &path) {
    if (QFile::exists(path)) return true;
    std::printf("generating a 10-minute 1080p take (once)...\n");
    // Without the flush, a buffered stdout could hold the message back until the long encode is
    // over.
    std::fflush(stdout);
    const Cost cost = runFfmpeg({"-f",
                                 "lavfi",
                                 "-i",
                                 "testsrc2=size=1920x1080:rate=30",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=440:sample_rate=44100",
                                 "-t",
                                 "600",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "ultrafast",
                                 "-b:v",
                                 "6M",
                                 "-bf",
                                 "0",
                                 "-g",
                                 "30",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-c:a",
                                 "aac",
                                 "-movflags",
                                 "+faststart",
                                 path + ".part.mp4"});
    std::printf("  made in %.0f ms\n", cost.wallMs);
    return QFile::rename(path + ".part.mp4", path);
}

// QFile::copy refuses to overwrite, hence the removal first. The trim works on this copy in place,
// which leaves the take itself intact for the ffmpeg runs and for later benches.
void copyFresh(const QString &from, const QString &to) {
    QFile::remove(to);
    QFile::copy(from, to);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        std::fprintf(stderr, "ffmpeg is needed\n");
        return 1;
    }
    // A fixed folder instead of a temporary one, so that the generated take survives between runs.
    const QString folder = QDir::tempPath() + "/quibra-bench-trim";
    QDir().mkpath(folder);
    const QString take = folder + "/take-10min-1080p.mp4";
    if (!makeTake(take)) return 1;
    const QString work = folder + "/work.mp4";

    // Our export (stream copy with an edit list, synced, checked, renamed).
    copyFresh(take, work);
    QElapsedTimer wall;
    // The trim runs inside this process, so its CPU is the difference of two readings, where
    // ffmpeg's comes from the child. The file copy above stays outside both figures.
    const double cpuBefore = BenchProcesses::selfCpuSeconds();
    wall.start();
    const auto ours = VideoTrimmer::trimNow(work, qint64(kStart * 1000), qint64(kEnd * 1000));
    const Cost quibra{double(wall.elapsed()), BenchProcesses::selfCpuSeconds() - cpuBefore};
    if (!ours.ok()) {
        std::fprintf(stderr, "our export failed: %s\n", qPrintable(ours.error.logText()));
        return 1;
    }
    const auto info = VideoProbe::probe(work);

    // Placed before -i, -ss and -to both count in the take's own time. QString::number keeps six
    // significant digits, just enough for 123.456 and 456.789; a bound such as 1234.567 would
    // reach ffmpeg as 1234.57.
    const Cost copy = runFfmpeg({"-ss", QString::number(kStart), "-to", QString::number(kEnd), "-i", take, "-c", "copy",
                                 "-movflags", "+faststart", folder + "/ffmpeg-copy.mp4"});
    const Cost encode =
        runFfmpeg({"-ss", QString::number(kStart), "-to", QString::number(kEnd), "-i", take, "-c:v", "libx264",
                   "-preset", "veryfast", "-c:a", "aac", "-movflags", "+faststart", folder + "/ffmpeg-encode.mp4"});

    std::printf("\ntrim export of %.3f s .. %.3f s (%.1f s kept) from a 600 s 1080p take\n", kStart, kEnd,
                kEnd - kStart);
    std::printf("  %-28s %9s %9s %12s %12s\n", "", "wall ms", "cpu s", "wall ratio", "cpu ratio");
    // Ratios are against ffmpeg's stream copy, whose own wall ratio is therefore 1.00x. The 1 ms
    // floor on its CPU time avoids a division by zero.
    auto row = [&](const char *name, const Cost &c) {
        std::printf("  %-28s %9.0f %9.2f %11.2fx %11.2fx\n", name, c.wallMs, c.cpuSeconds, c.wallMs / copy.wallMs,
                    c.cpuSeconds / std::max(copy.cpuSeconds, 1e-3));
    };
    row("quibra (copy, frame-exact)", quibra);
    row("ffmpeg -c copy", copy);
    row("ffmpeg re-encode (veryfast)", encode);
    // A length of -1 means that the probe gave no duration. As for the goal, a copy of 500 ms
    // would allow our export up to 600 ms.
    std::printf("  our result: %.3f s long (asked %.3f s), goal: wall within 1.2x of ffmpeg's copy: %s\n",
                info && info->durationSeconds ? *info->durationSeconds : -1.0, kEnd - kStart,
                quibra.wallMs <= 1.2 * copy.wallMs ? "met" : "missed");

    // The timeline's thumbnails, as the trim window asks for them.
    {
        // Started before the open, so the first thumbnail's time includes opening the file.
        QElapsedTimer clock;
        clock.start();
        auto grabber = VideoFrameGrabber::open(take);
        if (!grabber) return 1;
        VideoFrameGrabber::Request request;
        request.maxSize = QSize(200, 130);
        request.toleranceBefore = request.toleranceAfter = 0.4;
        // Negative means not measured yet; the loop sets it once, after the first request returns.
        double first = -1;
        int got = 0;
        for (int i = 0; i < TrimMath::kThumbCount; ++i) {
            if (grabber->frameAt(TrimMath::thumbnailTime(i, 600), request)) ++got;
            if (first < 0) first = clock.nsecsElapsed() / 1e6;
        }
        std::printf("\nthumbnails: first after %.0f ms, all %d after %.0f ms\n", first, got,
                    clock.nsecsElapsed() / 1e6);
    }

    // Exact seeks of the paused preview (1080p frames), random places.
    {
        // A fresh grabber, opened outside the clock, with the request's default tolerances in
        // place of the thumbnails' 0.4.
        auto grabber = VideoFrameGrabber::open(take);
        if (!grabber) return 1;
        VideoFrameGrabber::Request request;
        request.maxSize = QSize(1920, 1080);
        // The fixed seed repeats the same places on each run, which keeps results comparable.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> where(0, 600);
        std::vector<double> ms;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer clock;
            clock.start();
            grabber->frameAt(where(random), request);
            ms.push_back(clock.nsecsElapsed() / 1e6);
        }
        // Sorted for both figures: with 20 seeks the median is element 10, the upper of the two
        // middle ones, and the last is the slowest.
        std::sort(ms.begin(), ms.end());
        std::printf("preview exact seek (paused): median %.0f ms, worst %.0f ms over %zu seeks\n", ms[ms.size() / 2],
                    ms.back(), ms.size());
    }
    // Only the trimmed copy goes; the take stays for the next run.
    QFile::remove(work);
    return 0;
}
