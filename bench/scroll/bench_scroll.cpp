// Benchmark of the Scroll Snip algorithms on the synthetic corpus:
//  1. accuracy: the share of pixel-exact stitches and the mean row error of
//     the seams, over every corpus page (automatic and manual stitching,
//     scale 1 and 2, odd and even scroll distances, sticky bands, identical
//     rows, a floating button);
//  2. per-frame analysis time at 1920 and 3840 pixels wide: the manual
//     mode's per-tick work (frame difference + travel measurement, limit
//     10 ms at 1×), automatic capture's per-frame comparison, one motion-model
//     fit and one seam;
//  3. a 20-, 50- and 200-frame stitch of 1920 × 1080 frames: time and peak
//     memory of the stitch in memory (each length in a child process, so the
//     peaks don't mix; no peer does this work, so its row has no ratio), and
//     the same work from files on both sides: quibra-stitch (decode the PNG
//     frames, find the seams, compose, encode a PNG) beside ImageMagick's
//     `convert` (decode the same PNGs, each after the first cropped to the
//     rows the scroll revealed, `-append`, encode a PNG), whole processes,
//     wall time and peak memory (checked: above 16K rows Debian's policy makes
//     convert fail, which is reported); five runs of each taking turns,
//     medians.
//
//   bench_scroll                    all of the above
//   bench_scroll --only accuracy|times|stitch
//   bench_scroll --write-case N DIR writes corpus page N's frames as PNGs
//                                   (and the commanded distances) for quibra-stitch

#include "common/BenchRow.h"
#include "common/WholeProcess.h"
#include "StitchCorpus.h"
#include "SyntheticPage.h"

#include "support/AppLog.h"
#include "scroll/FrameComparison.h"
#include "scroll/MotionModelBuilder.h"
#include "scroll/PageMotionAnalyzer.h"
#include "scroll/ScrollStitcher.h"
#include "scroll/StitchPipeline.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The calling thread's CPU time in milliseconds, and the best of several
// runs: on a busy machine wall time also counts other processes, and even CPU
// time swings with their cache traffic; the best run is the code's own cost.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double bestMs(int runs, const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = threadCpuMs();
        work();
        times.push_back(threadCpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times.front();
}

long readStatusKb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key)) return line.mid(int(strlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void accuracy() {
    std::printf("== Accuracy on the synthetic corpus\n");
    std::printf("%-34s %6s %6s %9s %9s %10s\n", "page", "frames", "exact", "row err", "uncertain", "stitch ms");
    int exact = 0, total = 0;
    double rowError = 0;
    int seams = 0;
    for (const auto &c : StitchCorpus::cases()) {
        const auto o = StitchCorpus::run(c);
        ++total;
        if (o.exact) ++exact;
        rowError += o.meanRowError * o.seams;
        seams += o.seams;
        std::printf("%-34s %6d %6s %9.2f %9d %10.0f%s%s\n", qPrintable(c.name), o.frames, o.exact ? "yes" : "NO",
                    o.meanRowError, o.uncertainSeams, o.stitchMs,
                    o.stitched ? "" : "  failed: ", o.stitched ? "" : qPrintable(o.error));
    }
    std::printf("pixel-exact: %d/%d pages (%.1f%%, goal 100%%); mean row error %.3f rows over %d seams\n\n", exact,
                total, 100.0 * exact / std::max(1, total), rowError / std::max(1, seams), seams);
}

void analysisTimes() {
    std::printf("== Per-frame analysis time (thread CPU time, best of the runs)\n");
    std::printf("%-11s %-48s %9s %s\n", "frame", "work", "ms", "");
    for (const double scale : {1.0, 2.0}) {
        SyntheticPageSpec spec;
        spec.width = 1920;
        spec.viewportHeight = 1080;
        spec.contentHeight = 3000;
        spec.scale = scale;
        spec.seed = 77;
        const SyntheticPage page(spec);
        const int travel = int(std::lround(337 * scale));
        const QImage a = page.frame(0), b = page.frame(travel), c = page.frame(2 * travel);
        const QString size = QStringLiteral("%1×%2").arg(a.width()).arg(a.height());
        const QRectF band(0, 0, a.width(), a.height());

        // Manual capture keeps the last kept frame's grids; each tick prepares
        // the candidate once, compares it and measures its travel.
        const auto lastGrid = FrameComparison::differenceGrid(a);
        const PageMotionAnalyzer::TravelFrame lastTravel(a, band);
        const double tick = bestMs(15, [&] {
            const auto grid = FrameComparison::differenceGrid(b);
            volatile double d = FrameComparison::gridDifference(lastGrid, grid);
            const PageMotionAnalyzer::TravelFrame candidate(b, band);
            const auto t = PageMotionAnalyzer::measureTravel(lastTravel, candidate);
            (void)d;
            (void)t;
        });
        std::printf("%-11s %-48s %9.2f %s\n", qPrintable(size), "manual tick: difference + travel measurement", tick,
                    scale == 1.0 ? (tick < 10.0 ? "(limit 10 ms: within)" : "(limit 10 ms: OVER)") : "");
        const double uncached = bestMs(15, [&] {
            volatile double d = FrameComparison::imageDifference(a, b);
            const auto t = PageMotionAnalyzer::measureTravel(a, b, band);
            (void)d;
            (void)t;
        });
        std::printf("%-11s %-48s %9.2f\n", qPrintable(size), "  the same, both frames prepared anew", uncached);
        const double diff = bestMs(15, [&] {
            volatile double d = FrameComparison::imageDifference(a, b);
            (void)d;
        });
        std::printf("%-11s %-48s %9.2f\n", qPrintable(size), "auto per frame: difference to the last frame", diff);
        const double fit = bestMs(5, [&] { auto m = MotionModelBuilder::buildMotionModel({a, b, c}, travel); });
        std::printf("%-11s %-48s %9.2f\n", qPrintable(size), "motion-model fit of a frame triple", fit);
        const double seam = bestMs(9, [&] {
            const auto p = ScrollStitcher::SeamFrame::prepare(a);
            const auto q = ScrollStitcher::SeamFrame::prepare(b);
            const Seam s = ScrollStitcher::bestSeam(p, q, 0, 0, std::nullopt, false);
            (void)s;
        });
        std::printf("%-11s %-48s %9.2f\n", qPrintable(size), "one seam (row tables of both frames + search)", seam);
    }
    std::printf("\n");
}

// The same work from files on both sides: the frames written once as PNGs;
// quibra-stitch decodes them, stitches and encodes a PNG; ImageMagick's
// `convert` decodes them, each after the first cropped to the rows the
// scroll revealed (it finds no seams: it is told them), appends and encodes
// a PNG. Every run's exit status and output size are checked: Debian's
// ImageMagick policy caps images at 16K pixels high, so taller stitches fail
// there.
class FileStitches {
public:
    FileStitches(const std::vector<QImage> &frames, int travel, const QString &stitcher)
        : m_want(frames[0].width(), frames[0].height() + travel * int(frames.size() - 1)) {
        if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
            m_peerFailure = QStringLiteral("convert: not installed");
        }
        if (!QFileInfo(stitcher).isExecutable()) m_oursFailure = QStringLiteral("quibra-stitch: not built");
        if (frames.size() > 60) {
            m_peerFailure = m_oursFailure = QStringLiteral("not run (the frames would take too much disk)");
            return;
        }
        m_ours << stitcher;
        for (size_t i = 0; i < frames.size(); ++i) {
            const QString path = m_dir.filePath(QStringLiteral("f%1.png").arg(i, 3, 10, QLatin1Char('0')));
            frames[i].save(path, "PNG");
            const int h = frames[i].height();
            m_ours << path;
            m_peer << (i == 0
                           ? path
                           : path + QStringLiteral("[%1x%2+0+%3]").arg(frames[i].width()).arg(travel).arg(h - travel));
        }
        m_ours << QStringLiteral("-o") << m_dir.filePath(QStringLiteral("ours.png")) << QStringLiteral("--mode")
               << QStringLiteral("auto") << QStringLiteral("--commanded") << QString::number(travel);
        m_peer.prepend(QStringLiteral("convert"));
        m_peer << QStringLiteral("-append") << m_dir.filePath(QStringLiteral("peer.png"));
    }

    // One run of each: time and peak, or -1 when it failed (failure() says how).
    WholeProcessRun runOurs() {
        return runChecked(m_ours, m_dir.filePath(QStringLiteral("ours.png")), m_oursFailure, 0);
    }
    WholeProcessRun runPeer() {
        return runChecked(m_peer, m_dir.filePath(QStringLiteral("peer.png")), m_peerFailure, 1);
    }
    const QString &oursFailure() const { return m_oursFailure; }
    const QString &peerFailure() const { return m_peerFailure; }
    // The peer's failure in a few words, for the summary table.
    QString peerSummary() const {
        if (m_peerFailure.contains(QLatin1String("16K")))
            return QStringLiteral("convert failed: taller than the 16K rows Debian's ImageMagick policy allows");
        return m_peerFailure.section(QLatin1Char(':'), 0, 1).left(90);
    }

private:
    // `tolerance`: rows the output may differ by (ours keeps the footer
    // band it finds on the last frame; the peer appends exactly).
    WholeProcessRun runChecked(const QStringList &argv, const QString &out, QString &failure, int peer) {
        if (!failure.isEmpty()) return {};
        QFile::remove(out);
        QList<QByteArray> encoded;
        for (const QString &a : argv) encoded << QFile::encodeName(a);
        WholeProcessRun run = runWholeProcess(encoded, true);
        const QSize got = QImageReader(out).size();
        const bool sized = peer ? got == m_want : got.width() == m_want.width() && got.height() > m_want.height() / 2;
        if (run.ok && sized) return run;
        failure = QStringLiteral("%1: failed (exit ok %2, %3×%4 px written, want %5×%6)%7: %8")
                      .arg(argv.first().section(u'/', -1))
                      .arg(run.ok)
                      .arg(got.width())
                      .arg(got.height())
                      .arg(m_want.width())
                      .arg(m_want.height())
                      .arg(peer && m_want.height() > 16384
                               ? QStringLiteral(" — above 16K rows, Debian's ImageMagick policy refuses it")
                               : QString())
                      .arg(QString::fromUtf8(run.output).simplified().left(160));
        return {};
    }

    QTemporaryDir m_dir;
    QStringList m_ours, m_peer;
    QSize m_want;
    QString m_oursFailure, m_peerFailure;
};

// Stitches and the peer's appends take turns, so a machine that slows down
// during the run slows both alike; medians of each.
constexpr int kStitchRuns = 5;

int stitchRun(int frames, const QString &stitcher) {
    SyntheticPageSpec spec;
    spec.width = 1920;
    spec.viewportHeight = 1080;
    const int travel = 541;
    spec.contentHeight = 1080 + travel * (frames - 1) + 40;
    spec.seed = 4242;
    std::vector<QImage> images;
    std::vector<int> commanded;
    {
        const SyntheticPage page(spec);
        for (int i = 0; i < frames; ++i) {
            images.push_back(page.frame(i * travel));
            commanded.push_back(i == 0 ? 0 : travel);
        }
    }
    FileStitches files(images, travel, stitcher);
    const long framesMb = long(images.size() * size_t(images[0].sizeInBytes()) / (1024 * 1024));
    const long before = readStatusKb("VmRSS:");
    // Reset the peak so that it covers the stitch only, not the page render.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    clear.close();
    std::vector<double> ours, oursFiles, oursFilesPeak, theirs, theirsPeak;
    long peak = 0;
    std::optional<ScrollOutcome<StitchResult>> result;
    for (int run = 0; run < kStitchRuns; ++run) {
        result.reset();
        QElapsedTimer clock;
        clock.start();
        result.emplace(StitchPipeline::finishAuto(images, commanded, 1.0, 1080, std::nullopt, 1.0));
        ours.push_back(clock.nsecsElapsed() / 1e6);
        if (run == 0) peak = readStatusKb("VmHWM:");
        if (!result->ok()) {
            std::printf("%-10d failed: %s\n", frames, qPrintable(result->error().message));
            return 1;
        }
        // Each round starts with another of the two.
        for (int k = 0; k < 2; ++k) {
            const bool peerTurn = (k + run) % 2 == 1;
            const WholeProcessRun r = peerTurn ? files.runPeer() : files.runOurs();
            if (!r.ok) continue;
            (peerTurn ? theirs : oursFiles).push_back(r.ms);
            (peerTurn ? theirsPeak : oursFilesPeak).push_back(r.peakMiB);
        }
    }
    const double ms = medianOf(ours);
    const double peerMs = theirs.size() == size_t(kStitchRuns) ? medianOf(theirs) : -1;
    const double oursFilesMs = oursFiles.size() == size_t(kStitchRuns) ? medianOf(oursFiles) : -1;
    const QImage &img = result->value().image;
    // Against the ground truth, rendered again now that the peak is taken.
    std::vector<int> offsets;
    for (int i = 0; i < frames; ++i) offsets.push_back(i * travel);
    images.clear();
    const SyntheticPage page(spec);
    QImage out = img;
    out.setDevicePixelRatio(1.0);
    const bool exact = out == page.groundTruth(offsets, result->value().footerHeight);
    std::printf("%-10d %10.0f %12.1f %12ld %14ld %16ld   %d×%d px, %d uncertain, %s (median of %d)\n", frames, ms,
                ms / frames, framesMb, before / 1024, peak / 1024, img.width(), img.height(),
                result->value().uncertainSeams, exact ? "pixel-exact" : "NOT pixel-exact", kStitchRuns);
    if (oursFilesMs >= 0)
        std::printf("%-10s quibra-stitch, PNG frames in, PNG out (whole process): %.0f ms, peak %.0f MiB\n", "",
                    oursFilesMs, medianOf(oursFilesPeak));
    else
        std::printf("%-10s %s\n", "", qPrintable(files.oursFailure()));
    if (peerMs >= 0)
        std::printf("%-10s convert -append, PNG frames in, PNG out (whole process): %.0f ms, peak %.0f MiB\n", "",
                    peerMs, medianOf(theirsPeak));
    else
        std::printf("%-10s %s\n", "", qPrintable(files.peerFailure()));
    const std::string measure = "Scroll Snip stitch of " + std::to_string(frames) + " frames 1920x1080";
    // In memory, as the app stitches: no peer does this work.
    benchRow(measure + ", in memory" + (exact ? "" : " (NOT pixel-exact)"), msText(ms), "not comparable (no peer)", -1);
    const auto cell = [](double ms, const std::vector<double> &peaks) {
        if (ms < 0) return std::string("failed");
        char text[64];
        std::snprintf(text, sizeof text, "%.0f ms, peak %.0f MiB", ms, medianOf(peaks));
        return std::string(text);
    };
    benchRow(measure + ", PNG files to PNG (decode, compose, encode; ours also finds the seams) vs convert -append",
             cell(oursFilesMs, oursFilesPeak),
             peerMs >= 0 ? cell(peerMs, theirsPeak) : files.peerSummary().toStdString(), ratioOf(oursFilesMs, peerMs));
    return 0;
}

void stitchRuns(const char *self) {
    std::printf("== Long stitches of 1920×1080 frames (child processes)\n");
    std::printf("%-10s %10s %12s %12s %14s %16s\n", "frames", "total ms", "ms/frame", "frames MB", "RSS before MB",
                "peak in stitch MB");
    std::fflush(stdout);
    for (const int n : {20, 50, 200}) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl(self, self, "--stitch-run", QByteArray::number(n).constData(), static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::printf("\n");
}

int writeCase(int index, const QString &dir) {
    const auto all = StitchCorpus::cases();
    if (index < 0 || index >= int(all.size())) return 2;
    const auto &c = all[size_t(index)];
    const SyntheticPage page(c.page);
    std::vector<int> offsets = c.mode == StitchCorpus::Mode::automatic
                                   ? page.offsetsFromTravels({int(std::lround(c.commanded * c.travelRatio))}, true)
                                   : page.offsetsFromTravels(c.travels, true);
    QDir().mkpath(dir);
    for (size_t i = 0; i < offsets.size(); ++i)
        page.frame(offsets[i]).save(QStringLiteral("%1/frame-%2.png").arg(dir).arg(i, 3, 10, QLatin1Char('0')));
    page.groundTruth(offsets).save(dir + QStringLiteral("/truth.png"));
    std::printf(
        "%s: %zu frames, mode %s, scale %g%s\n", qPrintable(c.name), offsets.size(),
        c.mode == StitchCorpus::Mode::automatic ? "auto" : "manual", c.page.scale,
        c.mode == StitchCorpus::Mode::automatic ? qPrintable(QStringLiteral(", --commanded %1").arg(c.commanded)) : "");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QTemporaryDir logDir;
    AppLog::installShared(std::make_unique<AppLog>(logDir.path(), logDir.filePath(QStringLiteral("settings.ini"))));
    if (!SyntheticPage::loadFont()) {
        std::fprintf(stderr, "bench_scroll: DejaVuSans.ttf is missing (fonts-dejavu-core)\n");
        return 2;
    }
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--stitch-run"))
        return stitchRun(args[2].toInt(), QCoreApplication::applicationDirPath() + QStringLiteral("/quibra-stitch"));
    if (args.size() >= 4 && args[1] == QLatin1String("--write-case")) return writeCase(args[2].toInt(), args[3]);

    const QString only = args.size() >= 3 && args[1] == QLatin1String("--only") ? args[2] : QString();
    if (only.isEmpty() || only == QLatin1String("accuracy")) accuracy();
    if (only.isEmpty() || only == QLatin1String("times")) analysisTimes();
    if (only.isEmpty() || only == QLatin1String("stitch")) stitchRuns(argv[0]);
    return 0;
}
