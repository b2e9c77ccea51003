// A recording process for the kill test: records an area of the test
// session's screen with the sine microphone and the null sink's monitor into
// OUTPUT until it is killed.
//
//   recording_kill_helper OUTPUT
//
// Prints "recording" once the take has started.
#include "recording/engine/RecordingEngine.h"
#include "testing/XcbSolidWindow.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: recording_kill_helper OUTPUT\n");
        return 2;
    }
    // Something that changes in the recorded area.
    XcbSolidWindow window(QRect(100, 100, 640, 480), 0x204080);
    QTimer flipper;
    bool light = false;
    QObject::connect(&flipper, &QTimer::timeout, [&] { window.fill((light = !light) ? 0xe0e0e0 : 0x204080); });
    flipper.start(100);

    RecordingEngine engine;
    RecordingRequest request;
    request.target = CaptureTarget::ofArea(QRect(100, 100, 640, 480));
    request.microphone = QStringLiteral("qsine");
    request.captureSystemAudio = true;
    request.outputFile = app.arguments().at(1);
    request.width = 640;
    request.height = 480;
    request.fps = 30;
    engine.startCapture(
        request,
        [&](const std::optional<EngineError> &error, const RecordingStartReport &) {
            if (error) {
                std::fprintf(stderr, "start failed: %s\n", qPrintable(error->domain));
                app.exit(1);
                return;
            }
            std::printf("recording\n");
            std::fflush(stdout);
        },
        [](const EngineError &) {});
    return app.exec();
}
