// quibra-autosnip: one automatic Scroll Snip of a screen rectangle, as the
// application runs it (XTEST wheel clicks, shared-memory grabs, the stitcher),
// without the selection overlay. For the end-to-end browser benchmark, which
// drives a real browser and compares the result with the page's own render.
//
//   quibra-autosnip --rect X,Y,W,H --out snip.png [--report report.json] [--log-dir DIR]
//
// The rectangle is in root-window pixels of a monitor at scale 1. The report
// holds the outcome, the notice shown to the user (if any), the frame count,
// the time, the capture's peak memory (before the PNG is written), and every
// seam: where its rows start in the image and whether the run took it as
// certain (the stitcher and the capture both). Exit 0 when an
// image was written, 1 on a failed capture, 2 on bad arguments.

#include "ScrollSnipTool.h"

#include "platform/x11/X11ScrollInput.h"
#include "scroll/AutoScrollCapture.h"
#include "scroll/ScrollClock.h"
#include "support/AppLog.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const std::optional<ScrollSnipTool::Arguments> args = ScrollSnipTool::parse(app.arguments().mid(1));
    if (!args) return ScrollSnipTool::usage("quibra-autosnip");
    ScrollSnipTool::installLog(*args);

    X11ScrollInput input;
    ScreenScrollFrameGrabber frames(ScrollSnipTool::grabberFactory());
    SteadyScrollClock clock;
    AutoScrollCapture capture({frames, input, clock});
    const double start = clock.now();
    AutoScrollCapture::Report details;
    // QUIBRA_BENCH_KEEP_FRAMES=1 with --log-dir: the kept frames are written
    // there too, for quibra-stitch.
    if (qEnvironmentVariableIntValue("QUIBRA_BENCH_KEEP_FRAMES") && !args->logDir.isEmpty())
        details.keptFramesDir = args->logDir;
    ScrollOutcome<QImage> outcome = capture.run(
        {ScrollSnipTool::primaryContext(), ScrollSelectionResult::of(args->rect), false, start}, {}, nullptr, &details);
    const double seconds = clock.now() - start;

    QJsonObject json;
    json[QStringLiteral("seconds")] = seconds;
    json[QStringLiteral("frames")] = details.frames;
    json[QStringLiteral("pixelsPerClick")] = details.pixelsPerClick;
    json[QStringLiteral("stopReason")] = details.stopReason;
    json[QStringLiteral("uncertainSeams")] = details.uncertainSeams;
    QJsonArray seams;
    for (size_t i = 0; i < details.seams.size(); ++i) {
        const StitchSeamReport &s = details.seams[i];
        const bool certain = i < details.certainSeams.size() ? bool(details.certainSeams[i]) : s.seam.isCertain();
        seams.append(QJsonObject{{QStringLiteral("frame"), s.frameIndex},
                                 {QStringLiteral("outputY"), s.outputY},
                                 {QStringLiteral("rows"), s.contributed},
                                 {QStringLiteral("certain"), certain},
                                 {QStringLiteral("decision"), seamDecisionText(s.seam.decision)}});
    }
    json[QStringLiteral("seams")] = seams;
    const int status = ScrollSnipTool::writeResult(*args, std::move(outcome), json);
    AppLog::shared().flush();
    return status;
}
