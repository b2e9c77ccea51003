#pragma once

#include "platform/audio/AudioCaptureBackend.h"
#include "platform/media/Mp4Writer.h"
#include "recording/engine/AudioMixer.h"
#include "recording/engine/CaptureTarget.h"
#include "recording/engine/VideoCaptureLoop.h"

#include <QSize>
#include <QString>

#include <optional>

// One take's choices, made by the recorder.
struct RecordingRequest {
    CaptureTarget target;
    QString microphone;               // sound server source name; empty: no microphone
    bool captureSystemAudio = false;  // the default output's monitor
    QString outputFile;               // replaced when it exists
    int width = 0;                    // output size; rounded down to even
    int height = 0;
    int fps = 30;
    bool showCursor = true;
};

// What a successful start recorded: the sound sources that opened (one
// that could not open is left out, and the take goes on without it).
struct RecordingStartReport {
    QSize outputSize;
    bool microphoneRecorded = false;
    bool systemAudioRecorded = false;
    std::optional<AudioCaptureError> microphoneError;
    std::optional<AudioCaptureError> systemAudioError;
};

// Figures of the last finished take, for the log and the benchmarks.
struct RecordingStatistics {
    VideoCaptureLoop::Statistics video;
    Mp4Writer::Stats writer;
    AudioMixer::Statistics mixer;
    double pausedSeconds = 0;
    double videoSeconds = 0;  // length of the file's video track
};
