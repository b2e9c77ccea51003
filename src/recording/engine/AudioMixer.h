#pragma once

#include "platform/media/AudioFormat.h"
#include "recording/engine/AudioMix.h"

#include <QString>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class AudioResampler;

// Sums a take's microphone and system sound into one stream for the file's
// audio track. Every buffer is converted to 48 kHz stereo float (one
// libswresample converter per source, replaced when its format changes)
// and added into an AudioMix at its place on the file's timeline. A timer
// thread ("com.quibra.audiomixer") hands finished stretches to the output
// handler every 40 ms: 0.12 s behind the newest sound, and never past where
// a source that is still delivering has reached, so a source that hands
// over its sound late or in large blocks is waited for and never cuts the
// other (AudioMix::dueFrame). Output always continues from where the last
// one ended and starts at the file's start, so the track is contiguous.
//
// When a clock is given (where the file's timeline stands now), the output
// also moves on with silence when no sound comes: with no source at all, or
// while a source stalls, so the track never falls more than the stall
// allowance behind the picture; and it never runs ahead of the clock.
class AudioMixer {
public:
    using Source = AudioMix::Source;

    struct Output {
        std::vector<float> samples;  // interleaved stereo, 48 kHz
        int64_t startFrame = 0;      // frames from the file's start
        int frames() const { return int(samples.size() / AudioMix::kChannels); }
    };
    using OutputHandler = std::function<void(Output &&)>;
    // Seconds on the file's timeline now; nullopt before it starts.
    using Clock = std::function<std::optional<double>()>;

    struct Statistics {
        int64_t submitted = 0;
        int64_t dropped = 0;  // bad format, failed conversion, negative or far-future stamp
        int64_t reanchored = 0;
        double submitMicroseconds = 0;  // total time spent in submit()
        double flushMicroseconds = 0;   // total time spent in flushes
        int64_t flushes = 0;
        // How far the handed-out sound trailed the timeline at worst: the
        // wait for the slowest source, bounded by the stall allowance.
        double maxLatenessSeconds = 0;
    };

    static constexpr int64_t kLatencyFrames = 5760;  // 0.12 s
    static constexpr std::chrono::milliseconds kFlushInterval{40};
    // A source whose sound trails the clock by more than this is taken as
    // stalled and no longer waited for; without sound, the output trails
    // the clock by this much. Some sources hand over their sound in large
    // blocks (virtual sources render two seconds at a time, a null sink's
    // monitor as much while it is idle), and sound that arrives after its
    // stretch went out is lost; a file writer can afford the wait.
    static constexpr double kStallAllowance = 3.0;
    // A source's first sound is waited for longer: an output's monitor may
    // start to deliver only when the output next renders (up to two seconds
    // after opening), and its backend holds the first stretch until its
    // capture times are sure.
    static constexpr double kFirstSoundAllowance = 6.0;

    explicit AudioMixer(OutputHandler onOutput, Clock clock = {}, AudioMix::Limits limits = {});
    ~AudioMixer();  // stops the timer; what was not flushed is lost

    AudioMixer(const AudioMixer &) = delete;
    AudioMixer &operator=(const AudioMixer &) = delete;

    // A source that was opened: output waits for its first sound (within
    // the stall allowance) instead of handing out the others without it.
    void expect(Source source);

    // Starts the 40 ms flush timer.
    void start();

    // One buffer of `source`: `frames` frames in `format` (one pointer for
    // interleaved, one per channel for planar), whose first frame belongs
    // `offsetSeconds` after the file's start. Negative or non-finite
    // offsets drop the buffer. Called from one thread at a time.
    void submit(Source source, const AudioFormat &format, const uint8_t *const *planes, int frames,
                double offsetSeconds);

    // Hands out what is due: without `force`, everything older than the
    // latency (or the stall allowance of the clock); with it, everything,
    // padded with silence up to `endFrame` when that lies further.
    void flush(bool force, std::optional<int64_t> endFrame = std::nullopt);

    // The take ends at `endFrame`: timed flushes go no further (the last
    // sound may still be awaited while the clock runs on).
    void limitTo(int64_t endFrame);

    // Whether every source has delivered its sound up to `endFrame` (a
    // stalled one aside): a take's end waits for sound that comes in blocks.
    bool hasReached(int64_t endFrame) const;

    // On the timer thread: stops the timer, flushes everything (up to
    // `endFrame` when given), then calls `completion` there.
    void finish(std::optional<int64_t> endFrame, std::function<void()> completion);

    Statistics statistics() const;

private:
    struct Converter {
        AudioFormat format;
        std::unique_ptr<AudioResampler> resampler;
    };

    void timerLoop();

    const OutputHandler m_onOutput;
    const Clock m_clock;
    mutable std::mutex m_lock;  // the mix and the statistics
    AudioMix m_mix;
    Statistics m_stats;
    std::optional<int64_t> m_endFrame;      // limitTo()
    std::array<Converter, 2> m_converters;  // used by submit() only
    std::vector<float> m_converted;         // submit()'s scratch buffer

    std::mutex m_timerLock;
    std::condition_variable m_timerWake;
    bool m_stopTimer = false;
    std::optional<int64_t> m_finishEnd;
    std::function<void()> m_finishCompletion;
    bool m_finishing = false;
    std::thread m_timer;
};
