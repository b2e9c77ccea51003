#pragma once

#include "platform/audio/AudioCaptureBackend.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

// Makes the capture times of a stream's first sound agree with its later
// sound. A sound server's latency report settles only a while after a
// stream opens: an output's monitor is first reported as late as the
// output's idle latency (up to two seconds) and the report falls over the
// next second or two while the sound itself flows at its real rate, so
// times taken from the early reports run fast and place the first seconds
// early, torn where they catch up. A stream's sound is contiguous, so each
// stamp implies where its first frame began (its origin); sound is held
// until the origins over the last stretch agree, then the held sound is
// stamped from that origin frame by frame. Later sound keeps the server's
// own stamps. Used on the backend's thread only.
class CaptureStampSettler {
public:
    using Deliver = std::function<void(const AudioChunk &)>;

    struct Limits {
        double windowSeconds = 0.8;   // how much sound the origins must agree over
        double spreadSeconds = 0.02;  // how far they may stray from each other
        double maxHeldSeconds = 2.5;  // then the newest origin is taken anyway
    };

    CaptureStampSettler() = default;
    explicit CaptureStampSettler(Limits limits) : m_limits(limits) {}

    // One chunk as the server stamped it; `deliver` receives it, or what
    // was held with it, once its stamp is settled.
    void add(const AudioChunk &chunk, const Deliver &deliver);
    // Hands out what is held, stamped from the newest origin (the stream
    // closes or is lost); what comes next settles anew.
    void flush(const Deliver &deliver);
    bool isSettled() const { return m_settled; }

private:
    struct Held {
        std::vector<float> samples;
        int frames = 0, sampleRate = 0, channels = 0;
        int64_t position = 0;  // frames before it since the stream opened
        double origin = 0;
    };
    // The lowest and highest origin over the last window of held sound.
    std::pair<double, double> recentOrigins() const;
    void release(double origin, const Deliver &deliver);

    Limits m_limits;
    bool m_settled = false;
    int64_t m_frames = 0;
    std::deque<Held> m_held;
};
