// quibra-stitch: runs the Scroll Snip stitcher on PNG frames.
//
//   quibra-stitch FRAMES… -o OUT.png [--mode auto|manual] [--scale S]
//                 [--commanded PX[,PX…]] [--max-frame-bytes N] [--verbose]
//                 [--pointer X,Y | --pointers FILE] [--rests FILE] [--keep]
//
// Prints one line per seam (where the frame's rows start in the image, the
// overlap, the score and whether the seam is certain) and a summary. In auto
// mode the commanded scroll distance in pixels is given once for every step
// or once per seam; the motion model is fitted from frame triples the way
// automatic capture fits it. Frames are read only from regular files, must all
// have the first frame's width and must fit the frame budget together (in
// decoded bytes); a frame that cannot be used fails the run rather than being
// left out. With --keep (manual mode) the frames are first offered in turn
// to the manual capture's frame keeper, 50 ms apart, as grabs would be, and
// only the frames it keeps are stitched: frames kept by an older build can
// be judged by a newer keeper. Exit status: 0 stitched, 1 the stitcher or the budget refused
// (message on stderr), 2 bad arguments or unreadable frames.

#include "support/AppLog.h"
#include "scroll/WheelRests.h"
#include "scroll/AutoCapturePlan.h"
#include "scroll/FrameFileLoader.h"
#include "scroll/ManualFrameKeeper.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/PinnedContent.h"
#include "scroll/PointerHover.h"
#include "scroll/StitchPipeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// CPU time of this thread: the stitch's own cost, whatever else the machine
// is running.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int unreadable(const QString &path, const QString &why) {
    std::fprintf(stderr, "quibra-stitch: cannot read %s: %s\n", qPrintable(path), qPrintable(why));
    return 2;
}

int usage(const char *message) {
    if (message) std::fprintf(stderr, "quibra-stitch: %s\n", message);
    std::fprintf(stderr,
                 "usage: quibra-stitch FRAMES... -o OUT.png [--mode auto|manual] [--scale S]\n"
                 "                     [--commanded PX[,PX...]] [--max-frame-bytes N] [--verbose]\n"
                 "                     [--pointer X,Y]  (manual: where the pointer lay in every frame)\n"
                 "                     [--pointers FILE]  (manual: a line \"X Y\" or \"-\" per frame, as the\n"
                 "                                         manual bench's kept frames have it)\n"
                 "                     [--rests FILE]  (manual: a line \"FRAME OFFSET DOWN OTHER\" per rest of the\n"
                 "                                      page between flicks, as the kept frames have it)\n"
                 "                     [--keep]  (manual: stitch only what the frame keeper keeps of them)\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList frames;
    QString output, mode = QStringLiteral("manual");
    double scale = 1.0;
    QList<int> commanded;
    qint64 maxFrameBytes = ScrollFrameBudget::kDefaultFrameBytes;
    bool verbose = false;
    bool keep = false;
    // Manual mode: where the pointer lay in every frame (frame pixels), as
    // a bench that holds it still over the page had it.
    std::optional<QPoint> pointer;
    // Or one place per frame, from a file.
    QString pointersFile, restsFile;

    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("-o") || a == QLatin1String("--output"))
            output = next();
        else if (a == QLatin1String("--mode"))
            mode = next();
        else if (a == QLatin1String("--scale")) {
            bool ok = false;
            scale = next().toDouble(&ok);
            if (!ok || !(scale > 0) || scale > 16) return usage("--scale needs a number above 0");
        } else if (a == QLatin1String("--commanded")) {
            for (const QString &part : next().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int v = part.toInt(&ok);
                if (!ok || v < 0) return usage("--commanded needs pixel distances, 0 or more");
                commanded << v;
            }
        } else if (a == QLatin1String("--max-frame-bytes")) {
            bool ok = false;
            maxFrameBytes = next().toLongLong(&ok);
            if (!ok || maxFrameBytes <= 0) return usage("--max-frame-bytes needs a positive number");
        } else if (a == QLatin1String("--pointer")) {
            const QStringList xy = next().split(QLatin1Char(','));
            bool okX = false, okY = false;
            if (xy.size() == 2) pointer = QPoint(xy[0].toInt(&okX), xy[1].toInt(&okY));
            if (!okX || !okY) return usage("--pointer needs X,Y in frame pixels");
        } else if (a == QLatin1String("--pointers")) {
            pointersFile = next();
        } else if (a == QLatin1String("--rests")) {
            restsFile = next();
        } else if (a == QLatin1String("--keep"))
            keep = true;
        else if (a == QLatin1String("--verbose") || a == QLatin1String("-v"))
            verbose = true;
        else if (a == QLatin1String("-h") || a == QLatin1String("--help"))
            return usage(nullptr);
        else if (a.startsWith(QLatin1Char('-')))
            return usage(qPrintable(QStringLiteral("unknown option ") + a));
        else
            frames << a;
    }
    if (frames.isEmpty()) return usage("no frames given");
    if (output.isEmpty()) return usage("no output file (-o)");
    if (mode != QLatin1String("auto") && mode != QLatin1String("manual")) return usage("--mode is auto or manual");
    const bool automatic = mode == QLatin1String("auto");
    if (automatic && commanded.isEmpty()) return usage("auto mode needs --commanded");
    if (automatic && keep) return usage("--keep is for manual mode");
    if (automatic && commanded.size() != 1 && commanded.size() != frames.size() - 1)
        return usage("--commanded takes one distance, or one per seam");
    std::vector<std::optional<QPoint>> pointers(size_t(frames.size()), pointer);
    if (!pointersFile.isEmpty()) {
        QFile file(pointersFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return usage("--pointers: the file can't be read");
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() != frames.size()) return usage("--pointers needs one line per frame");
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList xy = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool okX = false, okY = false;
            if (xy.size() == 2) pointers[size_t(i)] = QPoint(xy[0].toInt(&okX), xy[1].toInt(&okY));
            if (xy.size() == 2 && (!okX || !okY)) return usage("--pointers: a line is \"X Y\" or \"-\"");
        }
    }
    std::vector<WheelRests::Rest> rests;
    if (!restsFile.isEmpty()) {
        QFile file(restsFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return usage("--rests: the file can't be read");
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> v = line.simplified().split(' ');
            if (line.simplified().isEmpty()) continue;
            if (v.size() != 4) return usage("--rests: a line is \"FRAME OFFSET DOWN OTHER\"");
            rests.push_back({v[0].toInt(), v[1].toInt(), {v[2].toInt(), v[3].toInt()}});
        }
        if (keep) return usage("--rests is for the frames as kept (not with --keep)");
    }
    const bool anyPointer = std::any_of(pointers.begin(), pointers.end(), [](const auto &p) { return p.has_value(); });

    // The stitcher logs to the diagnostic log; keep this tool's lines out of
    // the user's own log.
    QTemporaryDir logDir;
    if (!logDir.isValid()) return usage("cannot create a temporary folder for the log");
    AppLog::installShared(std::make_unique<AppLog>(logDir.path(), logDir.filePath(QStringLiteral("settings.ini"))));

    // Every frame is checked before its pixels are decoded: a regular file
    // under the size cap, the first frame's width, and a decode that fits
    // what is left of the budget (counted in decoded bytes: a 16-bit PNG
    // decodes at 8 bytes a pixel before it is converted). A frame that cannot
    // be used fails the run: a Scroll Snip with a frame left out would be
    // missing part of the page.
    QImageReader::setAllocationLimit(int(std::min<qint64>(maxFrameBytes >> 20, 1 << 30)) + 1);
    ScrollFrameBudget budget(automatic ? ScrollFrameBudget::kAutoFrameLimit : ScrollFrameBudget::kManualFrameLimit,
                             maxFrameBytes);
    if (frames.size() > budget.maxFrames()) {
        std::fprintf(stderr, "quibra-stitch: %lld frames given, at most %d in %s mode\n",
                     static_cast<long long>(frames.size()), budget.maxFrames(), qPrintable(mode));
        return 1;
    }
    std::vector<QImage> images;
    int firstWidth = 0;
    for (const QString &path : frames) {
        const auto bytes = FrameFileLoader::readRegularFile(path);
        if (!bytes.ok()) return unreadable(path, bytes.error().message);
        const auto header = FrameFileLoader::probe(bytes.value());
        if (!header.ok()) return unreadable(path, header.error().message);
        const FrameFileLoader::Header &h = header.value();
        if (images.empty()) firstWidth = h.size.width();
        if (h.size.width() != firstWidth) {
            std::fprintf(stderr,
                         "quibra-stitch: %s is %d px wide, the first frame %d px: the frames of one Scroll Snip "
                         "all have the same width\n",
                         qPrintable(path), h.size.width(), firstWidth);
            return 2;
        }
        const qint64 left = budget.maxBytes() - budget.bytes();
        if (h.peakBytes > left) {
            std::fprintf(stderr,
                         "quibra-stitch: %s (%d×%d px) needs %lld bytes to decode, but only %lld of the %lld-byte "
                         "frame budget are left; stitching fewer frames would leave part of the page out\n",
                         qPrintable(path), h.size.width(), h.size.height(), static_cast<long long>(h.peakBytes),
                         static_cast<long long>(left), static_cast<long long>(budget.maxBytes()));
            return 1;
        }
        auto image = FrameFileLoader::decode(bytes.value(), left);
        if (!image.ok()) return unreadable(path, image.error().message);
        if (!budget.tryAdd(image.value())) {
            std::fprintf(stderr, "quibra-stitch: %s does not fit: %s reached (%d frames, %lld bytes)\n",
                         qPrintable(path), budget.refusal(), budget.frames(), static_cast<long long>(budget.bytes()));
            return 1;
        }
        images.push_back(std::move(image).value());
    }

    if (keep) {
        ManualFrameKeeper keeper;
        keeper.reset(0.0, scale);
        const double keeperStart = threadCpuMs();
        for (size_t i = 0; i < images.size(); ++i) {
            const auto offer = keeper.offer(images[i], 0.05 * double(i), pointers[i]);
            std::printf("frame %zu: %s\n", i,
                        offer.kept       ? "kept"
                        : offer.replaced ? "replaces the kept one"
                                         : "dropped");
        }
        keeper.offerFinal(images.back(), 0.05 * double(images.size()), pointers.back(), scale);
        if (keeper.finalMayShowLinkAddress())
            std::printf("the last rows may show the browser's link address (told with the image)\n");
        std::printf("the keeper's offers took %.0f ms CPU\n", threadCpuMs() - keeperStart);
        std::vector<QImage> kept;
        for (int i = 0; i < keeper.count(); ++i) kept.push_back(keeper.frames().frame(i));
        pointers = keeper.pointers();
        std::printf("the keeper kept %zu of %zu frames\n", kept.size(), images.size());
        images = std::move(kept);
    }

    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuMs();
    std::optional<ScrollOutcome<StitchResult>> result;
    if (automatic) {
        std::vector<int> perFrame(images.size(), 0);
        for (size_t i = 1; i < images.size(); ++i)
            perFrame[i] = commanded.size() == 1 ? commanded[0] : commanded[int(i) - 1];
        const auto fit = AutoCapturePlan::fitModel(images, perFrame);
        std::printf("motion model: %s (travel %.3f× commanded)\n",
                    fit.model ? qPrintable(fit.model->summary()) : "none", fit.deltaRatio);
        result.emplace(
            StitchPipeline::finishAuto(images, perFrame, fit.deltaRatio, images.front().height(), fit.model, scale));
    } else {
        ScrollStitcher::StitchLimits limits;
        if (anyPointer) limits.pointers = pointers;
        result.emplace(StitchPipeline::finishManual(images, scale, limits, rests));
        // What the manual capture does next: spots under the pointer (and
        // the link address at the frames' bottom edge) from other frames.
        if (anyPointer && result->ok()) {
            const ImageFrames source(images);
            QElapsedTimer restoring;
            restoring.start();
            const auto patches = PointerHover::restore(result->value().image,
                                                       {source, limits.pointers, result->value().headerHeight,
                                                        result->value().footerHeight, scale, result->value().undrawn},
                                                       PointerHover::placements(result->value()));
            std::printf("the pointer rule took %.0f ms\n", restoring.nsecsElapsed() / 1e6);
            for (const PointerHover::Patch &p : patches)
                std::printf("spot %d×%d px at row %d of frame %d from frame %d%s\n", p.area.width(), p.area.height(),
                            p.area.top(), p.hovered, p.source, p.atEdge ? " (bottom edge)" : "");
            PinnedContent::settle(result->value());
        }
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    const double cpuMs = threadCpuMs() - cpuStart;

    if (verbose) {
        AppLog::shared().flush();
        QFile log(logDir.filePath(QStringLiteral("quibra.log")));
        if (log.open(QIODevice::ReadOnly)) std::fputs(log.readAll().constData(), stdout);
    }
    if (!result->ok()) {
        std::fprintf(stderr, "quibra-stitch: %s\n", qPrintable(result->error().message));
        return 1;
    }
    const StitchResult &r = result->value();
    for (const StitchSeamReport &s : r.seams) {
        std::printf("seam %d: offset %d, overlap %d, cut %d, rows %d, score %.2f, %s (%s)\n", s.frameIndex, s.outputY,
                    s.seam.overlap, s.cropY, s.contributed, s.seam.score, s.seam.isCertain() ? "certain" : "uncertain",
                    qPrintable(seamDecisionText(s.seam.decision)));
    }
    if (!r.image.save(output, "PNG")) {
        std::fprintf(stderr, "quibra-stitch: cannot write %s\n", qPrintable(output));
        return 2;
    }
    std::printf(
        "stitched %zu frames into %d×%d px (header %d px, footer %d px, %s), %d uncertain seam(s), %.0f ms "
        "(%.0f ms CPU)\n",
        images.size(), r.image.width(), r.image.height(), r.headerHeight, r.footerHeight,
        r.bandsMeasured ? "measured" : "estimated", r.uncertainSeams, ms, cpuMs);
    if (r.framesLeftOut > 0)
        std::printf("the image ends at a seam nothing placed: %d frame(s) after it left out\n", r.framesLeftOut);
    if (r.pinnedRepeats) std::printf("content stayed in place while the page scrolled: it repeats\n");
    if (!rests.empty()) {
        const auto step = WheelRests::stepPerClick(rests, r);
        std::printf(
            "%zu rest(s) of the page between flicks; rows per click %s; %d jump(s) placed by the clicks, "
            "%d row(s) no frame showed\n",
            rests.size(), step ? qPrintable(QString::number(*step)) : "not learnt", r.seamsOverGaps, r.unseenRows);
    }
    return 0;
}
