#pragma once

#include "recording/engine/RecordingTake.h"

#include <functional>
#include <memory>
#include <optional>

class AudioCaptureBackend;
class SerialQueue;
struct RecordingStartReport;

// The sound of one take: opening its microphone and system-audio streams,
// and placing what they deliver in the take's mix on the audio queue.
namespace TakeSound {

// Opens the sound sources the take asks for into its mixer; each chunk they
// deliver is placed on `audioQueue`. A source that cannot open is left out
// (the take goes on without it) and noted in `report`. A source that goes
// away later is reported to `lost` (on the backend's thread) and left to
// the backend, which brings it back when it returns.
void openSources(const std::shared_ptr<RecordingTake> &take, AudioCaptureBackend &backend, SerialQueue &audioQueue,
                 RecordingStartReport &report, std::function<void(AudioMixer::Source)> lost);

// On the audio queue: places `sound`, and what was held, in the mix. Sound
// that arrives before the first frame waits for it; none: only what was held.
void place(RecordingTake &take, std::optional<RecordingTake::HeldSound> sound);

}  // namespace TakeSound
