#pragma once

#include "recording/engine/RecordingEngine.h"
#include "testing/XcbSolidWindow.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <optional>

// A plain window over `area` that flips between two colours every 100 ms, so
// a take of that area has something moving in it.
class FlippingWindow {
public:
    explicit FlippingWindow(const QRect &area) : m_window(area, kDark) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_window.fill((m_light = !m_light) ? kLight : kDark); });
        m_timer.start(100);
    }

private:
    static constexpr quint32 kDark = 0x204080;
    static constexpr quint32 kLight = 0xe0e0e0;
    XcbSolidWindow m_window;
    QTimer m_timer;
    bool m_light = false;
};

// A take of `area` at its own size and 30 fps into `file`, with the test
// session's sine microphone and, with `systemAudio`, the null sink's monitor.
inline RecordingRequest areaRequest(const QRect &area, const QString &file, bool systemAudio) {
    RecordingRequest request;
    request.target = CaptureTarget::ofArea(area);
    request.microphone = QStringLiteral("qsine");
    request.captureSystemAudio = systemAudio;
    request.outputFile = file;
    request.width = area.width();
    request.height = area.height();
    request.fps = 30;
    return request;
}

// What a real take's start and stop called back with, for tests that wait
// on the counts: `starts`/`stops` reach 1 when the engine has answered.
struct TakeRun {
    int starts = 0;
    int stops = 0;
    std::optional<EngineError> startError;
    std::optional<EngineError> stopError;
    RecordingStartReport report;

    void start(
        RecordingEngine &engine, const RecordingRequest &request,
        RecordingEngine::RuntimeFailure failure = [](const EngineError &) {}) {
        engine.startCapture(
            request,
            [this](const std::optional<EngineError> &error, const RecordingStartReport &started) {
                ++starts;
                startError = error;
                report = started;
            },
            std::move(failure));
    }
    void stop(RecordingEngine &engine) {
        engine.stopCapture([this](const std::optional<EngineError> &error) {
            ++stops;
            stopError = error;
        });
    }
};
