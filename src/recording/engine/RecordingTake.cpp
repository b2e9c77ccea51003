#include "recording/engine/RecordingTake.h"

#include "core/ScreenSharingNotice.h"
#include "recording/engine/RecordingEngine.h"
#include "recording/engine/RecordingFormat.h"

#include <QFile>

#include <algorithm>

EngineError engineError(const MediaWriteError &error, RecordingEngineError fallback) {
    if (!error.isError()) return EngineError::of(fallback);
    return {error.domain, error.code};
}

EngineError engineError(const GrabError &error) {
    return {QStringLiteral("GrabError"), error.xError ? error.xError : int(error.code)};
}

RecordingTake::RecordingTake(const RecordingRequest &request, QSize size)
    : outputFile(request.outputFile),
      fragmentFile(RecordingEngine::fragmentPath(request.outputFile)),
      outputSize(size),
      fps(request.fps),
      target(request.target),
      showCursor(request.showCursor),
      microphoneName(request.microphone),
      captureSystemAudio(request.captureSystemAudio),
      timeline(request.fps) {}

RecordingTake::~RecordingTake() {
    closeSources();
}

std::optional<EngineError> RecordingTake::openWriter(const QString &preset, const ByteSinkFactory &sinkFactory) {
    Mp4WriterSettings settings;
    settings.path = fragmentFile;
    settings.size = outputSize;
    settings.fps = fps;
    settings.videoBitRate = RecordingFormat::videoBitRate(outputSize.width());
    settings.preset = preset;
    settings.fragmented = true;
    settings.inputAudioRate = AudioMix::kRate;
    settings.inputAudioChannels = AudioMix::kChannels;
    settings.sinkFactory = sinkFactory;
    MediaWriteError error;
    writer = Mp4Writer::open(settings, &error);
    if (!writer) return engineError(error, RecordingEngineError::writerCouldNotStart);
    return std::nullopt;
}

std::optional<EngineError> RecordingTake::openStream(
    const std::function<std::unique_ptr<ScreenGrabber>()> &grabberFactory, std::optional<PrimedStream> primed) {
    if (primed && adopt(*primed)) {
        if (!stream) return streamFailure();
        // Its newest picture may be from before the take (the countdown
        // on screen): the first of the take's comes after it when the
        // screen changes.
        if (const auto mark = stream->newestFrame()) stream->waitForFrameAfter(*mark, kFreshFrameMs);
    } else {
        primed.reset();
        grabber = grabberFactory();
        if (grabber) stream = grabber->openStream(target.grabTarget(), showCursor);
        if (!stream) return streamFailure();
    }
    if (stream->grabFrame().isNull()) return engineError(stream->lastError());
    return std::nullopt;
}

bool RecordingTake::adopt(PrimedStream &primed) {
    if (primed.showCursor != showCursor || !primed.grabber) return false;
    const GrabTarget wanted = target.grabTarget();
    const bool same =
        primed.target.kind == wanted.kind && primed.target.area == wanted.area && primed.target.window == wanted.window;
    // A stream that failed is tried again, unless the desktop was asked and
    // said no (or did not answer): that answer is the take's.
    if (!primed.stream && !(same && !primed.grabber->opensStreamsSilently() &&
                            ScreenSharingNotice::failureOf(primed.grabber->lastError())))
        return false;
    // A cast of the monitor under another area of it serves this one too.
    if (!same && !(primed.stream && primed.target.kind == GrabTarget::Kind::area &&
                   wanted.kind == GrabTarget::Kind::area && primed.stream->retarget(wanted.area)))
        return false;
    grabber = std::move(primed.grabber);
    stream = std::move(primed.stream);
    return true;
}

std::optional<EngineError> RecordingTake::sharingFailure(const ScreenGrabber *grabber) {
    if (!grabber || grabber->opensStreamsSilently()) return std::nullopt;
    if (const auto sharing = ScreenSharingNotice::failureOf(grabber->lastError()))
        return EngineError{ScreenSharingNotice::kDomain, int(*sharing)};
    return std::nullopt;
}

std::optional<EngineError> RecordingTake::streamFailure() const {
    // A desktop that shares the screen only when asked (a portal) said
    // why; the recorder tells the user that alone.
    if (const auto sharing = sharingFailure(grabber.get())) return sharing;
    // No stream object at all: the display is gone or the target is not
    // something that can be grabbed.
    return EngineError::of(RecordingEngineError::captureStoppedBeforeStarting);
}

void RecordingTake::closeSources() {
    if (loop) loop->stop();
    microphone.reset();
    systemAudio.reset();
}

void RecordingTake::discardFiles() const {
    QFile::remove(fragmentFile);
    QFile::remove(outputFile);
}

void RecordingTake::holdSound(HeldSound &&sound) {
    // Anything older than this before the first frame is cut off anyway.
    constexpr double kHeldSeconds = 4.0;
    heldSound.push_back(std::move(sound));
    const double newest = heldSound.back().stamp;
    const auto stale = std::find_if(heldSound.begin(), heldSound.end(), [&](const HeldSound &held) {
        return held.stamp + double(held.frames) / held.format.sampleRate >= newest - kHeldSeconds;
    });
    heldSound.erase(heldSound.begin(), stale);
}
