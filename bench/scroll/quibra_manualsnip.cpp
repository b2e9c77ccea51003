// quibra-manualsnip: one manual Scroll Snip of a screen rectangle, as the
// application runs it (the outline and the control panel on screen, a grab
// every tick, frames kept as the user scrolls, Done stitching them), for the
// end-to-end browser benchmark: the benchmark scrolls the page itself, as a
// user would, while this runs.
//
//   quibra-manualsnip --rect X,Y,W,H --out snip.png [--report report.json] [--log-dir DIR]
//
// The capture starts at once (as after Start Capture). Once it is under way
// the program prints "capturing X,Y,W,H" (the rectangle grabbed: the one
// asked for, or shortened to leave room for the panel) on standard output;
// a line "done" on standard input (or its end) presses Done. The report
// holds the outcome, the notice or refusal shown to the user, the frames kept
// and the time from Done to the result. Exit 0 when an image was written, 1
// when the capture failed or was refused, 2 on bad arguments.

#include "ScrollSnipTool.h"

#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11ScrollInput.h"
#include "platform/x11/X11WheelWatch.h"
#include "scroll/ManualCaptureSession.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollClock.h"
#include "support/AppLog.h"

#include <QApplication>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const std::optional<ScrollSnipTool::Arguments> args = ScrollSnipTool::parse(app.arguments().mid(1));
    if (!args) return ScrollSnipTool::usage("quibra-manualsnip");
    ScrollSnipTool::installLog(*args);

    X11ScrollInput input;
    ScreenScrollFrameGrabber frames(ScrollSnipTool::grabberFactory());
    SteadyScrollClock clock;
    // QUIBRA_BENCH_NO_WHEEL_WATCH=1: the grab loop at rest looks every tick
    // only, as without the wheel's events (to measure what they save).
    X11WheelWatch wheel;
    const bool watchWheel = qEnvironmentVariableIntValue("QUIBRA_BENCH_NO_WHEEL_WATCH") == 0 && wheel.isAvailable();
    ManualCaptureSession session({frames, input, clock, {}, watchWheel ? &wheel : nullptr});
    // QUIBRA_BENCH_KEEP_FRAMES=1 with --log-dir: the kept frames are written
    // there too, for quibra-stitch.
    if (qEnvironmentVariableIntValue("QUIBRA_BENCH_KEEP_FRAMES") && !args->logDir.isEmpty())
        session.keptFramesDir = args->logDir;
    int kept = 0;
    int exitCode = 1;
    double doneAt = 0;
    QObject::connect(&session, &ManualCaptureSession::candidateHandled, [&kept](bool, int count) { kept = count; });

    const double start = clock.now();
    session.startManualCapture({ScrollSnipTool::primaryContext(), args->rect, 0, start}, {},
                               [&](ScrollOutcome<QImage> outcome) {
                                   QJsonObject json;
                                   json[QStringLiteral("frames")] = kept;
                                   json[QStringLiteral("finishSeconds")] = clock.now() - doneAt;
                                   exitCode = ScrollSnipTool::writeResult(*args, std::move(outcome), json);
                                   QCoreApplication::exit(exitCode);
                               });
    // "capturing" once the first frame is in, as the panel says
    // "Capturing…" only then: a user scrolls after that. Under load the
    // first grab can take seconds, and a page scrolled before it would
    // have its top rows in no frame.
    const QRect grabbed = session.captureRect().toRect();
    bool told = false;
    QObject::connect(&session, &ManualCaptureSession::candidateHandled, [&](bool keptOne, int) {
        if (told || !keptOne) return;
        told = true;
        std::printf("capturing %d,%d,%d,%d\n", grabbed.x(), grabbed.y(), grabbed.width(), grabbed.height());
        std::fflush(stdout);
    });
    session.beginManualCapturing();

    QSocketNotifier done(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&done, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n > 0 && QByteArray(line, int(n)).trimmed() != "done") return;
        done.setEnabled(false);
        doneAt = clock.now();
        session.finishManual();
    });
    app.exec();
    AppLog::shared().flush();
    return exitCode;
}
