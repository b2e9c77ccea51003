#pragma once

#include <QString>

#include <functional>
#include <memory>

// A stretch of captured sound: 32-bit float samples, interleaved.
struct AudioChunk {
    const float *samples = nullptr;
    int frames = 0;
    int sampleRate = 0;
    int channels = 0;
    // When the first frame was captured, in CLOCK_MONOTONIC seconds: its
    // arrival minus what the sound server says was still buffered.
    double captureTime = 0;
};

// An open capture; closing it (destroying the object) stops its callbacks
// before it returns. Never destroy one from inside its own callbacks.
class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
};

// Why a source could not be opened or stopped: the sound server's error
// code for the log, and a cause for developers.
struct AudioCaptureError {
    QString domain = QStringLiteral("pulse");
    int code = 0;
    QString cause;
};

// Sound capture from the sound server's sources: a microphone by its name,
// or the default output's monitor ("system audio"). Chunks arrive on the
// backend's own thread and must be handled quickly there.
class AudioCaptureBackend {
public:
    using ChunkHandler = std::function<void(const AudioChunk &)>;
    // The source went away after the stream opened (unplugged, removed,
    // server gone); called once per loss, on the backend's thread. The
    // stream stays open: when the same source comes back it is reopened and
    // its chunks come again, stamped with their capture times, so the gap
    // is a gap and not a shift.
    using FailureHandler = std::function<void(const AudioCaptureError &error)>;

    // The source name that stands for what the default output plays: the
    // output that is the default when the stream opens, kept for the
    // stream's life.
    static QString systemAudioSource() { return QStringLiteral("@DEFAULT_MONITOR@"); }

    virtual ~AudioCaptureBackend() = default;

    // Opens a record stream on `source` (a source name; empty: the default
    // input) delivering 48 kHz stereo. Null with `error` set when the
    // source cannot be opened.
    virtual std::unique_ptr<AudioCaptureStream> open(const QString &source, ChunkHandler onChunk,
                                                     FailureHandler onFailure, AudioCaptureError *error) = 0;
};
