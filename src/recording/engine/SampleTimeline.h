#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// Where each grabbed frame and captured sound goes in the file, and how
// pauses are cut out. Times are CLOCK_MONOTONIC seconds, taken right after
// a grab or stamped by the sound server. The file's timeline starts at the
// first frame that arrives while not paused; a sample captured at T after
// pauses totalling P belongs at T - P. Video is placed in frame slots of
// 1/fps, so every written frame lands in a later slot than the one before;
// a grab that ran up to three quarters of a frame late still takes its own.
// Sound is placed by its capture time, which a sound server may hand over
// well after the fact: sound captured before a pause keeps its place even
// when it arrives during the pause. Thread-safe: the capture thread, the
// audio thread and the caller's pause and resume may meet here.
class SampleTimeline {
public:
    // How late (in frames) a grab may be and still take its own slot.
    static constexpr double kLateSlotShare = 0.75;

    explicit SampleTimeline(int fps);

    // Begins a pause at `now`; false (and no change) when already paused.
    bool pause(double now);
    // Ends the pause at `now`, adding its length to the paused total; false
    // when not paused. pausedTotal() afterwards says how much is cut so far.
    bool resume(double now);
    bool isPaused() const;
    double pausedTotal() const;

    struct VideoPlacement {
        bool keep = false;        // false: paused, or not later than the last frame
        bool first = false;       // this frame starts the file
        int64_t frameIndex = -1;  // slot in units of 1/fps from the file's start
    };
    // A frame grabbed at `stamp`. The first kept frame starts the timeline;
    // pauses that ended before it do not shift the file. A frame grabbed
    // during a pause is dropped, also when it arrives after the resume.
    VideoPlacement placeVideo(double stamp);

    // Seconds from the file's start for sound captured at `stamp`: the
    // stamp minus the session start minus the pauses that ended before it.
    // Nullopt for sound captured during a pause (also when it arrives after
    // the resume, or while the pause still runs) and before the first frame.
    // May be negative for sound captured just before the first frame.
    std::optional<double> audioOffset(double stamp) const;

    struct AudioSpan {
        int skipFrames = 0;  // leading frames captured before the first frame
        double offset = 0;   // where the rest starts, seconds from the file's start
    };
    // Where a chunk of `frames` frames at `rate`, captured from `stamp` on,
    // goes: its part before the first frame is cut off rather than the whole
    // chunk lost. Nullopt before the first frame, for a chunk wholly before
    // it, and where audioOffset() has none.
    std::optional<AudioSpan> placeAudio(double stamp, int frames, int rate) const;

    // How far the file's timeline has run at `now`: time since the first
    // frame minus the pauses, standing still during a pause; nullopt before
    // the first frame.
    std::optional<double> position(double now) const;

    // Where the last kept frame ends, in seconds (its slot plus one frame);
    // 0 before the first frame.
    double videoEnd() const;
    bool hasStarted() const;

private:
    // Pauses that ended at or before `stamp`, in seconds; nullopt when
    // `stamp` falls inside a pause. The caller holds the lock.
    std::optional<double> pausedBefore(double stamp) const;

    const int m_fps;
    mutable std::mutex m_mutex;
    bool m_paused = false;
    double m_pauseStartedAt = 0;
    double m_pausedTotal = 0;
    std::optional<double> m_sessionStart;
    int64_t m_lastIndex = -1;
    struct Pause {
        double from, to;
    };
    std::vector<Pause> m_pauses;  // the completed pauses since the first frame
};
