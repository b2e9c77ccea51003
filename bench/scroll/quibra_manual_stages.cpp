// What each stage of manual capture's work on one grab costs, on frames a
// manual Scroll Snip kept (quibra-manualsnip with QUIBRA_BENCH_KEEP_FRAMES):
// the grab's own copy out of the shared memory, the check against the grab
// before, the analysis (the keeper's offer: comparison, travel, keeping)
// and the panel's preview. Means and longest, in milliseconds.
//
//     quibra-manual-stages DIR [ROUNDS]
#include "scroll/FrameComparison.h"
#include "scroll/ManualFrameKeeper.h"
#include "scroll/ScrollCaptureControlPanel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Stage {
    double sum = 0, longest = 0;
    int n = 0;
    void add(double ms) {
        sum += ms;
        longest = std::max(longest, ms);
        ++n;
    }
};

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quibra-manual-stages DIR [ROUNDS]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<QImage> frames;
    for (const QString &name : dir.entryList({QStringLiteral("frame-*.png")}, QDir::Files, QDir::Name))
        frames.push_back(QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32));
    if (frames.size() < 2) {
        std::fprintf(stderr, "quibra-manual-stages: fewer than two frames in %s\n", argv[1]);
        return 2;
    }
    std::map<const char *, Stage> stages;
    QElapsedTimer t;
    const auto time = [&](const char *stage, auto &&work) {
        t.start();
        work();
        stages[stage].add(t.nsecsElapsed() / 1e6);
    };
    for (int round = 0; round < rounds; ++round) {
        ManualFrameKeeper keeper;
        keeper.reset(0.0);
        QImage before;
        for (size_t i = 0; i < frames.size(); ++i) {
            QImage grabbed;
            time("copy out of the grab", [&] { grabbed = frames[i].copy(); });
            bool same = false;
            // An unchanged grab is read whole; a changed one stops early.
            time("check against the grab before (same)", [&] { same = grabbed == frames[i]; });
            if (!before.isNull()) time("check against the grab before (changed)", [&] { same = grabbed == before; });
            time("difference grid", [&] { FrameComparison::differenceGrid(grabbed); });
            ManualFrameKeeper::Offer offer;
            time("analysis (offer)", [&] { offer = keeper.offer(grabbed, 0.1 * double(i), std::nullopt); });
            time("preview", [&] { ScrollCaptureControlPanel::previewImage(grabbed); });
            before = grabbed;
            (void)same;
        }
    }
    std::printf("%zu frames %dx%d, %d rounds\n", frames.size(), frames[0].width(), frames[0].height(), rounds);
    for (const auto &[name, s] : stages)
        std::printf("  %-42s %6.2f ms (longest %6.2f)\n", name, s.sum / std::max(1, s.n), s.longest);
    return 0;
}
