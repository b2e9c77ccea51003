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

#include "common/ProcessMemory.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11ScrollInput.h"
#include "scroll/AutoScrollCapture.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollClock.h"
#include "support/AppLog.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QStringList>

#include <cstdio>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: quibra-autosnip --rect X,Y,W,H --out snip.png [--report report.json] [--log-dir DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString rectText, out, report, logDir;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rect"))
            rectText = args[i + 1];
        else if (args[i] == QLatin1String("--out"))
            out = args[i + 1];
        else if (args[i] == QLatin1String("--report"))
            report = args[i + 1];
        else if (args[i] == QLatin1String("--log-dir"))
            logDir = args[i + 1];
        else
            return usage();
    }
    const QStringList parts = rectText.split(QLatin1Char(','));
    if (parts.size() != 4 || out.isEmpty()) return usage();
    QList<int> v;
    for (const QString &p : parts) {
        bool ok = false;
        v << p.toInt(&ok);
        if (!ok) return usage();
    }
    if (!logDir.isEmpty())
        AppLog::installShared(std::make_unique<AppLog>(logDir, logDir + QStringLiteral("/autosnip.conf")));

    X11ScrollInput input;
    ScreenScrollFrameGrabber frames([] {
        return std::make_unique<X11ScreenGrabber>(
            X11ScreenGrabber::Options{{}, true, [](const MonitorInfo &) { return 1.0; }});
    });
    SteadyScrollClock clock;
    AutoScrollCapture capture({frames, input, clock});
    CaptureContext context;
    const QScreen *screen = QGuiApplication::primaryScreen();
    context.displayBounds = screen ? QRectF(screen->geometry()) : QRectF(0, 0, 1920, 1080);
    context.scale = 1.0;
    const QRectF rect(v[0], v[1], v[2], v[3]);
    const double start = clock.now();
    AutoScrollCapture::Report details;
    ScrollOutcome<QImage> outcome =
        capture.run({context, ScrollSelectionResult::of(rect), false, start}, {}, nullptr, &details);
    const double seconds = clock.now() - start;

    QJsonObject json;
    json[QStringLiteral("ok")] = outcome.ok();
    json[QStringLiteral("seconds")] = seconds;
    json[QStringLiteral("frames")] = details.frames;
    json[QStringLiteral("pixelsPerClick")] = details.pixelsPerClick;
    json[QStringLiteral("stopReason")] = details.stopReason;
    json[QStringLiteral("uncertainSeams")] = details.uncertainSeams;
    json[QStringLiteral("notice")] = outcome.ok() ? outcome.notice() : outcome.error().message;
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
    // The capture's own peak, before the PNG writer's buffers add theirs.
    json[QStringLiteral("capturePeakMB")] = qRound(statusMiB("VmHWM:"));
    if (outcome.ok()) {
        // Moved out: a copy given another pixel ratio would copy every pixel.
        QImage image = std::move(outcome).value();
        image.setDevicePixelRatio(1.0);
        if (!image.save(out, "PNG", 1)) {
            std::fprintf(stderr, "quibra-autosnip: cannot write %s\n", qPrintable(out));
            return 1;
        }
        json[QStringLiteral("height")] = image.height();
    }
    if (!report.isEmpty()) {
        QFile f(report);
        if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(json).toJson());
    }
    AppLog::shared().flush();
    return json[QStringLiteral("ok")].toBool() ? 0 : 1;
}
