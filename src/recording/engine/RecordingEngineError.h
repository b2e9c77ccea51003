#pragma once

#include <QString>

// The engine's own failures; the position is the code in logs.
enum class RecordingEngineError {
    alreadyActive = 0,                 // a start while a take is active
    writerCouldNotStart = 1,           // the file writer did not start and said nothing of its own
    captureStoppedBeforeStarting = 2,  // a stop while idle or already stopping; no capture stream
    noVideoFrames = 3,                 // the take ended before any video frame was written
    writerFailed = 4,                  // the writer failed and said nothing of its own
};

// Any failure the engine reports: its own (domain "RecordingEngineError")
// or one of the layers below it ("ffmpeg", "posix", "pulse", "GrabError").
// Carries no text for users; the recorder turns outcomes into its notices.
struct EngineError {
    QString domain;
    int code = 0;

    static EngineError of(RecordingEngineError error) { return {QStringLiteral("RecordingEngineError"), int(error)}; }
    bool is(RecordingEngineError error) const { return *this == of(error); }

    friend bool operator==(const EngineError &, const EngineError &) = default;
};
