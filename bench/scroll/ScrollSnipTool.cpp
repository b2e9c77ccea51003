/*
 * Helpers for a command-line scroll capture: they turn the arguments into a rectangle and output
 * paths, set up the log, supply the screen grabber and capture context, and write the outcome as a
 * PNG and an optional JSON report. Grabber, context and saved image all use a scale of 1, so these
 * must change together. The exit status is 0 for a written image, 1 for a failed capture or write,
 * and 2 for wrong usage.
 */
#include "ScrollSnipTool.h"

#include "common/ProcessMemory.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "support/AppLog.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>

#include <cstdio>

namespace ScrollSnipTool {

// Options come in name and value pairs, so an odd count is refused; a repeated option keeps its
// last value. A missing --rect leaves an empty text that splits into one part, not four, and fails
// there. "10,20,300,400" gives a 300 by 400 area at (10, 20); X and Y may be negative, width and
// height must be positive.
std::optional<Arguments> parse(const QStringList &args) {
    Arguments parsed;
    QString rectText;
    if (args.size() % 2) return std::nullopt;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rect"))
            rectText = args[i + 1];
        else if (args[i] == QLatin1String("--out"))
            parsed.out = args[i + 1];
        else if (args[i] == QLatin1String("--report"))
            parsed.report = args[i + 1];
        else if (args[i] == QLatin1String("--log-dir"))
            parsed.logDir = args[i + 1];
        else
            return std::nullopt;
    }
    const QStringList parts = rectText.split(QLatin1Char(','));
    if (parts.size() != 4 || parsed.out.isEmpty()) return std::nullopt;
    QList<int> v;
    for (const QString &p : parts) {
        bool ok = false;
        v << p.toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    parsed.rect = QRectF(v[0], v[1], v[2], v[3]);
    return parsed;
}

int usage(const char *program) {
    std::fprintf(stderr, "usage: %s --rect X,Y,W,H --out snip.png [--report report.json] [--log-dir DIR]\n", program);
    return 2;
}

void installLog(const Arguments &args) {
    if (!args.logDir.isEmpty())
        AppLog::installShared(std::make_unique<AppLog>(args.logDir, args.logDir + QStringLiteral("/autosnip.conf")));
}

ScreenScrollFrameGrabber::GrabberFactory grabberFactory() {
    // Captures nothing, so it can be called at any later time, and each call makes a new grabber.
    return [] {
        return std::make_unique<X11ScreenGrabber>(
            X11ScreenGrabber::Options{{}, true, [](const MonitorInfo &) { return 1.0; }});
    };
}

CaptureContext primaryContext() {
    CaptureContext context;
    const QScreen *screen = QGuiApplication::primaryScreen();
    context.displayBounds = screen ? QRectF(screen->geometry()) : QRectF(0, 0, 1920, 1080);
    context.scale = 1.0;
    return context;
}

int writeResult(const Arguments &args, ScrollOutcome<QImage> outcome, QJsonObject fields) {
    fields[QStringLiteral("ok")] = outcome.ok();
    fields[QStringLiteral("notice")] = outcome.ok() ? outcome.notice() : outcome.error().message;
    // Read before the PNG is encoded, so the peak leaves out the encoder's memory.
    fields[QStringLiteral("capturePeakMB")] = qRound(statusMiB("VmHWM:"));
    int status = outcome.ok() ? 0 : 1;
    if (outcome.ok()) {
        // Moved out: a copy given another pixel ratio would copy every pixel.
        QImage image = std::move(outcome).value();
        image.setDevicePixelRatio(1.0);
        // PNG is lossless: the low quality value only asks for stronger compression, at the price
        // of time.
        if (image.save(args.out, "PNG", 1)) {
            fields[QStringLiteral("height")] = image.height();
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args.out));
            status = 1;
        }
    }
    // Written for failed captures too, with the error's message as the notice.
    if (!args.report.isEmpty()) {
        QFile f(args.report);
        if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(fields).toJson());
    }
    return status;
}

}  // namespace ScrollSnipTool
