#pragma once

#include <pulse/simple.h>

#include <cmath>
#include <cstdint>

// A playback stream of 48 kHz mono float samples on the default output for
// test tones, queueing at most `queuedMs` so that what was written minus the
// reported latency tells when a sample is heard. Null with `error` set.
namespace TonePlayback {

constexpr int kRate = 48000;

inline pa_simple *open(const char *application, const char *stream, int queuedMs, int *error) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 1};
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(kRate * 4 * queuedMs / 1000);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    return pa_simple_new(nullptr, application, PA_STREAM_PLAYBACK, nullptr, stream, &spec, nullptr, &attributes, error);
}

// Sample `n` of a 1 kHz tone at half scale.
inline float toneSample(int64_t n) {
    return 0.5f * float(std::sin(2 * M_PI * 1000.0 * double(n) / kRate));
}

// Of `written` samples, how many have been played by now (negative: the
// first is still to come).
inline int64_t played(pa_simple *player, int64_t written, int *error) {
    const pa_usec_t latency = pa_simple_get_latency(player, error);
    return written - int64_t(double(latency) * kRate / 1e6);
}

}  // namespace TonePlayback
