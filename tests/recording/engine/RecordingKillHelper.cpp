// A recording process for the kill test: records an area of the test
// session's screen with the sine microphone and the null sink's monitor into
// OUTPUT until it is killed.
//
//   recording_kill_helper OUTPUT
//
// Prints "recording" once the take has started.
#include "recording/engine/RecordingEngine.h"
#include "testing/RecordingAreas.h"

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
    const QRect area(100, 100, 640, 480);
    FlippingWindow window(area);

    RecordingEngine engine;
    const RecordingRequest request = areaRequest(area, app.arguments().at(1), true);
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
