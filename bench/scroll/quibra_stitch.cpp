// quibra-stitch: runs the Scroll Snip stitcher on PNG frames.
//
//   quibra-stitch FRAMES… -o OUT.png [--mode auto|manual] [--scale S]
//                 [--commanded PX[,PX…]] [--max-frame-bytes N] [--verbose]
//
// Prints one line per seam (where the frame's rows start in the image, the
// overlap, the score and whether the seam is certain) and a summary. In auto
// mode the commanded scroll distance in pixels is given once for every step
// or once per seam; the motion model is fitted from frame triples the way
// automatic capture fits it. Exit status: 0 stitched, 1 the stitcher refused
// (message on stderr), 2 bad arguments or unreadable frames.

#include "support/AppLog.h"
#include "scroll/AutoCapturePlan.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/StitchPipeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

int usage(const char *message) {
    if (message) std::fprintf(stderr, "quibra-stitch: %s\n", message);
    std::fprintf(stderr,
                 "usage: quibra-stitch FRAMES... -o OUT.png [--mode auto|manual] [--scale S]\n"
                 "                     [--commanded PX[,PX...]] [--max-frame-bytes N] [--verbose]\n");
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
        } else if (a == QLatin1String("--verbose") || a == QLatin1String("-v"))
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
    if (automatic && commanded.size() != 1 && commanded.size() != frames.size() - 1)
        return usage("--commanded takes one distance, or one per seam");

    // The stitcher logs to the diagnostic log; keep this tool's lines out of
    // the user's own log.
    QTemporaryDir logDir;
    if (!logDir.isValid()) return usage("cannot create a temporary folder for the log");
    AppLog::installShared(std::make_unique<AppLog>(logDir.path(), logDir.filePath(QStringLiteral("settings.ini"))));

    QImageReader::setAllocationLimit(0);
    ScrollFrameBudget budget(automatic ? ScrollFrameBudget::kAutoFrameLimit : ScrollFrameBudget::kManualFrameLimit,
                             maxFrameBytes);
    std::vector<QImage> images;
    for (const QString &path : frames) {
        QImageReader reader(path);
        // The header tells the size: a frame that cannot fit the budget is
        // refused before its pixels are allocated, whatever it claims.
        const QSize declared = reader.size();
        if (declared.isValid() && !budget.canAdd(qint64(declared.width()) * qint64(declared.height()) * 4)) {
            std::printf("frame %d and later left out: %s reached (%d frames, %lld bytes)\n", int(images.size()) + 1,
                        budget.frames() >= budget.maxFrames() ? "frame limit" : "memory budget", budget.frames(),
                        static_cast<long long>(budget.bytes()));
            break;
        }
        QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "quibra-stitch: cannot read %s: %s\n", qPrintable(path),
                         qPrintable(reader.errorString()));
            return 2;
        }
        image.setDevicePixelRatio(1.0);
        if (!budget.tryAdd(image)) {
            std::printf("frame %d and later left out: %s reached (%d frames, %lld bytes)\n", int(images.size()) + 1,
                        budget.refusal(), budget.frames(), static_cast<long long>(budget.bytes()));
            break;
        }
        images.push_back(std::move(image));
    }

    if (images.empty()) {
        std::fprintf(stderr, "quibra-stitch: no frame fits the frame budget\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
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
        result.emplace(StitchPipeline::finishManual(images, scale));
    }
    const double ms = clock.nsecsElapsed() / 1e6;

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
    std::printf("stitched %zu frames into %d×%d px (header %d px, footer %d px, %s), %d uncertain seam(s), %.0f ms\n",
                images.size(), r.image.width(), r.image.height(), r.headerHeight, r.footerHeight,
                r.bandsMeasured ? "measured" : "estimated", r.uncertainSeams, ms);
    return 0;
}
