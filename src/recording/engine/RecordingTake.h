#pragma once

#include "platform/audio/AudioCaptureBackend.h"
#include "platform/media/ByteSink.h"
#include "platform/media/Mp4Writer.h"
#include "platform/ScreenGrabber.h"
#include "recording/engine/AudioMixer.h"
#include "recording/engine/CaptureTarget.h"
#include "recording/engine/PrimedStream.h"
#include "recording/engine/RecordingEngineError.h"
#include "recording/engine/SampleTimeline.h"
#include "recording/engine/VideoCaptureLoop.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct RecordingRequest;

// Everything one take holds: the request, its timeline, the fragmented
// file's writer, the grab stream and its loop, the mixer and the open sound
// streams. RecordingEngine wires them together and decides when each step
// runs; this object makes and releases them. The writer is used only on the
// engine's writer queue.
struct RecordingTake {
    RecordingTake(const RecordingRequest &request, QSize outputSize);
    ~RecordingTake();

    // The fragmented file; an error from the media layer when it cannot be made.
    std::optional<EngineError> openWriter(const QString &preset, const ByteSinkFactory &sinkFactory);
    // A grab stream on the target, checked with one grab: `primed` when it
    // was opened for this target (or shows it once retargeted), else a new
    // one. A primed stream that could not be opened for this target gives
    // its error, so the desktop is not asked twice.
    std::optional<EngineError> openStream(const std::function<std::unique_ptr<ScreenGrabber>()> &grabberFactory,
                                          std::optional<PrimedStream> primed = std::nullopt);
    // How long a primed stream that receives pictures as the screen changes
    // waits for one newer than the take's start (it may still hold the
    // countdown's last picture); a screen that does not change sends none.
    static constexpr int kFreshFrameMs = 300;
    // Stops the capture loop and closes the sound streams, so nothing new
    // arrives; waits for callbacks under way.
    void closeSources();
    // Removes the fragmented file and whatever lies at the output path.
    void discardFiles() const;

    const QString outputFile;
    const QString fragmentFile;
    const QSize outputSize;
    const int fps;
    const CaptureTarget target;
    const bool showCursor;
    const QString microphoneName;
    const bool captureSystemAudio;

    SampleTimeline timeline;
    std::unique_ptr<Mp4Writer> writer;
    std::unique_ptr<ScreenGrabber> grabber;
    std::unique_ptr<FrameStream> stream;  // until the loop takes it
    std::unique_ptr<VideoCaptureLoop> loop;
    std::unique_ptr<AudioMixer> mixer;
    std::unique_ptr<AudioCaptureStream> microphone;
    std::unique_ptr<AudioCaptureStream> systemAudio;

    std::atomic<int> pendingFrames{0};  // converted frames waiting for the encoder

    // Sound that arrived before the first frame: a source that hands over
    // ahead of time (a monitor of an output renders before it plays) may
    // deliver sound that belongs after it. Used on the engine's audio queue.
    struct HeldSound {
        AudioMixer::Source source;
        AudioFormat format;
        double stamp = 0;
        int frames = 0;
        std::vector<float> samples;
    };
    std::vector<HeldSound> heldSound;
    // Keeps `sound` until the first frame, at most the last few seconds of it.
    void holdSound(HeldSound &&sound);

    // Why `grabber`, a desktop that shares the screen only when asked (a
    // portal), opened no stream: its refusal, failure or silence in the
    // screen sharing's terms; none for a grabber that needs no asking or
    // failed for another reason.
    static std::optional<EngineError> sharingFailure(const ScreenGrabber *grabber);

private:
    bool adopt(PrimedStream &primed);
    std::optional<EngineError> streamFailure() const;
};

// Errors of the layers below, in the engine's terms.
EngineError engineError(const MediaWriteError &error, RecordingEngineError fallback);
EngineError engineError(const GrabError &error);
