// PNG encoders for full-screen snips, side by side on a screen of text (a
// flat page: menu, sidebar, two columns), a desktop (wallpaper photo, panel,
// windows of text: mixed) and a bare photo, at 1080p and 4K: Qt's
// writer at the vault's zlib level (the former capture encoder) against the
// striped encoder at several levels, filters and stripe counts. Prints the
// median time and CPU (the process's, its threads included) of interleaved
// runs, the file size relative to Qt's, and
// checks that every file decodes to the source pixels. QUIBRA_BENCH_QUICK=1:
// only Qt's writer and the capture encoder with its filter chosen and with
// the up filter alone.
#include "capture/ScreenContent.h"
#include "capture/vault/CapturePng.h"
#include "capture/vault/PngStripeEncoder.h"
#include "common/BenchRow.h"
#include "support/AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

struct Candidate {
    using Encode = std::function<std::optional<QByteArray>(const QImage &)>;
    Candidate(const char *n, Encode e) : name(n), encode(std::move(e)) {}
    const char *name;
    Encode encode;
    std::vector<double> times;
    std::vector<double> cpu;  // of the whole process, the stripes' threads included
    qsizetype size = 0;
    bool exact = true;
};

std::optional<QByteArray> qtWriter(const QImage &image, int level) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(100 - int(std::ceil(level * 91.0 / 9.0)));
    if (!writer.write(image)) return std::nullopt;
    return bytes;
}

Candidate striped(const char *name, int level, PngStripeEncoder::RowFilter filter, int stripes, bool rle = false) {
    return {name, [=](const QImage &image) {
                PngStripeEncoder::Options options;
                options.zlibLevel = level;
                options.filter = filter;
                options.stripes = stripes;
                options.runLengthOnly = rle;
                return PngStripeEncoder::encode(image, options);
            }};
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = 5;
    std::printf("PNG encoders, %u processors\n", std::max(1u, std::thread::hardware_concurrency()));
    using F = PngStripeEncoder::RowFilter;
    struct Scene {
        const char *name;
        QImage image;
    };
    const std::vector<Scene> scenes = {
        {"text 1080p", SyntheticScreen::screen({1920, 1080}, 1)},
        {"desktop 1080p", ScreenContent::desktop({1920, 1080}, 1)},
        {"photo 1080p", ScreenContent::photo({1920, 1080})},
        {"text 4K", SyntheticScreen::screen({3840, 2160}, 2)},
        {"desktop 4K", ScreenContent::desktop({3840, 2160}, 2)},
        {"photo 4K", ScreenContent::photo({3840, 2160})},
    };
    for (const Scene &scene : scenes) {
        std::vector<Candidate> candidates = {
            {"Qt writer, zlib 3 (before)", [](const QImage &i) { return qtWriter(i, 3); }},
            {"Qt writer, zlib 1", [](const QImage &i) { return qtWriter(i, 1); }},
            {"captures now (zlib 1, filter chosen)", [](const QImage &i) { return CapturePng::encode(i); }},
            striped("captures before (zlib 1, up)", 1, F::up, 0),
            striped("stripes, zlib 1, sub", 1, F::sub, 0),
            striped("stripes, zlib 1, paeth", 1, F::paeth, 0),
            striped("stripes, zlib 1, average", 1, F::average, 0),
            striped("stripes, zlib 1, none", 1, F::none, 0),
            striped("stripes, zlib 2, up", 2, F::up, 0),
            striped("stripes, zlib 3, up", 3, F::up, 0),
            striped("stripes, zlib 2, paeth", 2, F::paeth, 0),
            striped("stripes, rle, up", 1, F::up, 0, true),
            striped("stripes, rle, paeth", 1, F::paeth, 0, true),
            striped("1 stripe, zlib 1, up", 1, F::up, 1),
            striped("1 stripe, zlib 1, paeth", 1, F::paeth, 1),
            {"1 stripe, zlib 1, filter chosen",
             [](const QImage &image) {
                 PngStripeEncoder::Options options;
                 options.filter = std::nullopt;
                 options.stripes = 1;
                 return PngStripeEncoder::encode(image, options);
             }},
        };
        // QUIBRA_BENCH_QUICK=1: the writers of the table's rows only.
        if (qEnvironmentVariableIntValue("QUIBRA_BENCH_QUICK") == 1)
            candidates.erase(candidates.begin() + 4, candidates.end());
        for (int run = 0; run < runs; ++run) {
            for (Candidate &c : candidates) {
                QElapsedTimer t;
                const double cpuBefore = processCpuMs();
                t.start();
                const std::optional<QByteArray> png = c.encode(scene.image);
                c.times.push_back(t.nsecsElapsed() / 1e6);
                c.cpu.push_back(processCpuMs() - cpuBefore);
                if (!png) {
                    c.exact = false;
                    continue;
                }
                c.size = png->size();
                if (run == 0) {
                    QImage back;
                    c.exact =
                        back.loadFromData(*png, "png") && back.convertToFormat(QImage::Format_RGB32) == scene.image;
                }
            }
        }
        std::printf("%s (%dx%d), %d runs\n", scene.name, scene.image.width(), scene.image.height(), runs);
        const double before = double(candidates[0].size);
        for (const Candidate &c : candidates)
            std::printf("  %-30s %8.1f ms  CPU %7.1f ms  %7.2f MiB  size %.3fx  %s\n", c.name, median(c.times),
                        median(c.cpu), c.size / 1048576.0, c.size / before, c.exact ? "pixel-exact" : "MISMATCH");
        // The encoder captures use now, against the one they used before.
        const Candidate &now = candidates[2];
        const auto text = [](const Candidate &c) {
            char t[64];
            std::snprintf(t, sizeof t, "%.1f ms, %.2f MiB", median(c.times), c.size / 1048576.0);
            return std::string(t);
        };
        // The write that makes the file durable (exclusive create, fsync of
        // the file and its folder), which the vault does on its main thread.
        if (const auto png = CapturePng::encode(scene.image)) {
            QTemporaryDir dir(QDir::homePath() + QStringLiteral("/.cache/quibra-png-bench-XXXXXX"));
            std::vector<double> writes;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer t;
                t.start();
                AtomicFile::createExclusive(dir.filePath(QStringLiteral("%1.png").arg(i)), *png);
                writes.push_back(t.nsecsElapsed() / 1e6);
            }
            std::printf("  durable write of that file (create, fsync): %.1f ms median, %.1f ms at worst\n",
                        median(writes), *std::max_element(writes.begin(), writes.end()));
        }
        benchRow(std::string("PNG encode ") + scene.name + ", captures now vs Qt writer (zlib 3)", text(now),
                 text(candidates[0]), now.exact ? median(now.times) / median(candidates[0].times) : -1);
        // The filter chosen per stripe against the up filter alone, which
        // captures used before: the file must be no larger. The ratio is of
        // the sizes; the times are in the cells.
        const Candidate &up = candidates[3];
        benchRow(std::string("PNG size ") + scene.name + ", filter chosen vs up filter alone (before)", text(now),
                 text(up), now.exact && up.exact ? double(now.size) / double(up.size) : -1);
        timespec choiceStart{}, choiceEnd{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &choiceStart);
        const int chosen = int(PngStripeEncoder::chooseFilter(scene.image));
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &choiceEnd);
        std::printf("  filter chosen for the whole image: %d (0 none, 2 up), the choice took %.1f ms of CPU\n", chosen,
                    (choiceEnd.tv_sec - choiceStart.tv_sec) * 1e3 + (choiceEnd.tv_nsec - choiceStart.tv_nsec) / 1e6);
    }
    return 0;
}
