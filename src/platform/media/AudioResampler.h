#pragma once

#include "platform/media/AudioFormat.h"
#include "platform/media/MediaWriteError.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

// Converts PCM of one format into 32-bit float interleaved samples of
// another rate and channel count (libswresample). The converter keeps a few
// samples of filter history between calls, so a stream converts seamlessly
// in pieces; flush() hands out that tail at the end.
class AudioResampler {
public:
    // Null with `error` set when the conversion cannot be made.
    static std::unique_ptr<AudioResampler> create(const AudioFormat &input, int outputRate, int outputChannels,
                                                  MediaWriteError *error = nullptr);
    ~AudioResampler();

    const AudioFormat &inputFormat() const { return m_input; }

    // Converts `frames` frames; `planes` holds one pointer for interleaved
    // input or one per channel for planar input. The converted frames are
    // appended to `out`; returns how many, or -1 on failure.
    int convert(const uint8_t *const *planes, int frames, std::vector<float> &out);
    // Appends what the filter still holds; returns the frame count.
    int flush(std::vector<float> &out);

private:
    AudioResampler() = default;
    int run(const uint8_t *const *planes, int frames, std::vector<float> &out);

    AudioFormat m_input;
    int m_outputRate = 0;
    int m_outputChannels = 0;
    SwrContext *m_context = nullptr;
};
