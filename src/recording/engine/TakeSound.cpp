/*
 * Carries captured sound from the backend's callbacks to the take's mixer. A callback copies its
 * chunk and queues it; on the audio queue, place() either holds it until the first frame or
 * submits it at the offset the timeline gives. The held list needs no lock because it is used on
 * that queue alone. The take must have its mixer before openSources() runs, as each opened source
 * is announced to it.
 */
#include "recording/engine/TakeSound.h"

#include "recording/engine/RecordingRequest.h"
#include "support/AppLog.h"
#include "support/SerialQueue.h"

#include <utility>

namespace TakeSound {

void place(RecordingTake &take, std::optional<RecordingTake::HeldSound> sound) {
    // Tasks still queued when the mixer has been released end here, and their sound is dropped.
    if (!take.mixer) return;
    // Sound captured while paused, or before the first frame, never reaches
    // the file; sound that arrives before the first frame waits for it.
    if (!take.timeline.hasStarted()) {
        if (sound) take.holdSound(std::move(*sound));
        return;
    }
    const auto placeHeld = [&take](const RecordingTake::HeldSound &held) {
        const auto span = take.timeline.placeAudio(held.stamp, held.frames, held.format.sampleRate);
        if (!span) return;
        // Samples are interleaved, so skipping counts every channel: 192 frames of stereo move the
        // pointer 384 floats. The frame count passed on shrinks by the same 192 frames.
        const auto *plane =
            reinterpret_cast<const uint8_t *>(held.samples.data() + size_t(span->skipFrames) * held.format.channels);
        take.mixer->submit(held.source, held.format, &plane, held.frames - span->skipFrames, span->offset);
    };
    // What was held goes first, once; after that each chunk goes straight in.
    if (!take.heldSound.empty()) {
        // The exchange empties the list before the loop, so no held chunk can be placed twice. It
        // runs ahead of the new chunk to keep the order of arrival.
        for (const RecordingTake::HeldSound &held : std::exchange(take.heldSound, {})) placeHeld(held);
    }
    if (sound) placeHeld(*sound);
}

void openSources(const std::shared_ptr<RecordingTake> &take, AudioCaptureBackend &backend, SerialQueue &audioQueue,
                 RecordingStartReport &report, std::function<void(AudioMixer::Source)> lost) {
    const auto open = [&](AudioMixer::Source source, const QString &name,
                          std::optional<AudioCaptureError> &failure) -> std::unique_ptr<AudioCaptureStream> {
        // The take owns the streams, so a shared pointer in their callbacks would form a cycle and
        // keep it alive. The queue is held by plain pointer and must outlive the streams.
        std::weak_ptr<RecordingTake> weakTake = take;
        SerialQueue *queue = &audioQueue;
        AudioCaptureError error;
        auto stream = backend.open(
            name,
            [queue, weakTake, source](const AudioChunk &chunk) {
                // Counts below 1 are refused before they size the copy. The expiry test merely
                // saves work; the lock() inside the task is what decides whether the take still
                // exists.
                if (chunk.frames < 1 || chunk.channels < 1 || chunk.sampleRate < 1 || weakTake.expired()) return;
                // The task runs after this callback has returned, so it takes its own copy of the
                // samples rather than a pointer into the chunk.
                RecordingTake::HeldSound sound{
                    source, AudioFormat::floatInterleaved(chunk.sampleRate, chunk.channels), chunk.captureTime,
                    chunk.frames,
                    std::vector<float>(chunk.samples, chunk.samples + size_t(chunk.frames) * chunk.channels)};
                queue->async([weakTake, sound = std::move(sound)]() mutable {
                    if (auto take = weakTake.lock()) place(*take, std::move(sound));
                });
            },
            [source, lost](const AudioCaptureError &cause) {
                // The take goes on; the mix carries silence in its place
                // until the source comes back.
                logg(LogArea::recorder, QStringLiteral("audio source lost — %1 %2")
                                            .arg(source == AudioMixer::Source::mic ? "microphone" : "system audio",
                                                 safeLogDescription(cause.domain, cause.code)));
                if (lost) lost(source);
            },
            &error);
        if (stream) take->mixer->expect(source);
        if (!stream) {
            failure = error;
            logg(LogArea::recorder, QStringLiteral("audio source left out — %1 %2")
                                        .arg(source == AudioMixer::Source::mic ? "microphone" : "system audio",
                                             safeLogDescription(error.domain, error.code)));
        }
        return stream;
    };
    // An empty name means no microphone was asked for, and the report's microphone fields are left
    // as they were.
    if (!take->microphoneName.isEmpty()) {
        take->microphone = open(AudioMixer::Source::mic, take->microphoneName, report.microphoneError);
        report.microphoneRecorded = take->microphone != nullptr;
    }
    if (take->captureSystemAudio) {
        take->systemAudio =
            open(AudioMixer::Source::system, AudioCaptureBackend::systemAudioSource(), report.systemAudioError);
        report.systemAudioRecorded = take->systemAudio != nullptr;
    }
}

}  // namespace TakeSound
