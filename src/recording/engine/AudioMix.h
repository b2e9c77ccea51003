#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The running mix of a take's sound sources: 48 kHz stereo float frames,
// counted from the file's start, summed where sources overlap, silence
// where none plays. Pure bookkeeping, driven by AudioMixer.
//
// Each source's buffers follow each other end to end, so small jitter in
// their stamps never tears the sound. A source is placed anew at its stamp
// (re-anchored) when its end-to-end position strays from the stamps by
// more than the re-anchor limit, or when it has fallen behind what was
// already handed out: after a stall the source comes back at the right
// time instead of staying late, and a clock that runs fast or slow is
// pulled back before the drift can be heard against the picture. Sound
// stamped far beyond everything else (a bogus stamp) is dropped.
class AudioMix {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    enum class Source { mic = 0, system = 1 };

    struct Limits {
        int64_t reanchorFrames = kRate / 20;  // 50 ms
        int64_t futureFrames = 2 * kRate;     // 2 s past the newest sound or the clock
    };

    enum class Placement { placed, reanchored, dropped };

    AudioMix() = default;
    explicit AudioMix(Limits limits) : m_limits(limits) {}

    // Adds `frames` interleaved stereo frames of `source` whose first frame
    // belongs at `stampFrame`. `clockFrame`, when given, is where the
    // timeline stands now (for the far-future check).
    Placement add(Source source, const float *samples, int64_t frames, int64_t stampFrame,
                  std::optional<int64_t> clockFrame = std::nullopt);

    // Hands out the frames from mixStart() up to `endFrame`, clamped to
    // -1 ... 1, silence where nothing was added; empty when `endFrame` is
    // not past mixStart().
    std::vector<float> take(int64_t endFrame);

    int64_t mixStart() const { return m_mixStart; }
    // One past the last frame any source wrote; mixStart() before any.
    int64_t latestFrame() const { return m_latestFrame; }
    // Where `source` continues end to end; nullopt before its first buffer.
    std::optional<int64_t> nextFrame(Source source) const { return m_next[int(source)]; }

private:
    void addAt(const float *samples, int64_t frames, int64_t position);

    Limits m_limits;
    std::vector<float> m_mix;  // frames from m_mixStart on
    int64_t m_mixStart = 0;
    int64_t m_latestFrame = 0;
    std::array<std::optional<int64_t>, 2> m_next;
};
