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

    // Announces a source that was opened: until its first buffer, output
    // waits for it as for a source whose sound ends at `fromFrame` (so it
    // stops waiting once that lies the stall allowance behind the clock).
    void expect(Source source, int64_t fromFrame = 0) { m_expected[int(source)] = fromFrame; }

    // Adds `frames` interleaved stereo frames of `source` whose first frame
    // belongs at `stampFrame`. `clockFrame`, when given, is where the
    // timeline stands now (for the far-future check).
    Placement add(Source source, const float *samples, int64_t frames, int64_t stampFrame,
                  std::optional<int64_t> clockFrame = std::nullopt);

    // Hands out the frames from mixStart() up to `endFrame`, clamped to
    // -1 ... 1, silence where nothing was added; empty when `endFrame` is
    // not past mixStart().
    std::vector<float> take(int64_t endFrame);

    // How far output may go now. Without a clock: `latencyFrames` behind
    // the newest sound. Never past where any source that is still
    // delivering has reached, so a source that hands over its sound late
    // or in large blocks is waited for instead of being cut. With the
    // timeline's `clockFrame`: never past the clock (sound stamped ahead of
    // it waits for the others), and never more than `stallFrames` behind it:
    // a source that says nothing for that long (a suspended output's
    // monitor, an unplugged microphone) no longer holds the others back.
    // A source that was opened but not heard from yet is waited for up to
    // `firstSoundFrames` instead: a stream's first sound may come late and
    // in one piece, when the backend holds it until its stamps are sure.
    int64_t dueFrame(int64_t latencyFrames, std::optional<int64_t> clockFrame, int64_t stallFrames,
                     int64_t firstSoundFrames = 0) const;

    // Whether every source that is heard from (or was opened) has reached
    // `endFrame`; one that trails it by more than `stallFrames` is not
    // waited for.
    bool hasReached(int64_t endFrame, int64_t stallFrames) const;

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
    std::array<std::optional<int64_t>, 2> m_expected;
};
