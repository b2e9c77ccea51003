/*
 * Turns PCM of a given layout into interleaved float samples through one libswresample context.
 * create() sets the formats and the channel mix; after that convert() feeds input and flush()
 * drains the tail, both through run(), which appends to the caller's vector. The pieces of one
 * stream must go through the same object in order, with flush() last.
 */
#include "platform/media/AudioResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

AVSampleFormat sampleFormat(AudioFormat::Sample sample) {
    switch (sample) {
        case AudioFormat::Sample::s16:
            return AV_SAMPLE_FMT_S16;
        case AudioFormat::Sample::s32:
            return AV_SAMPLE_FMT_S32;
        case AudioFormat::Sample::f32:
            return AV_SAMPLE_FMT_FLT;
        case AudioFormat::Sample::s16Planar:
            return AV_SAMPLE_FMT_S16P;
        case AudioFormat::Sample::s32Planar:
            return AV_SAMPLE_FMT_S32P;
        case AudioFormat::Sample::f32Planar:
            return AV_SAMPLE_FMT_FLTP;
    }
    return AV_SAMPLE_FMT_NONE;
}

}  // namespace

std::unique_ptr<AudioResampler> AudioResampler::create(const AudioFormat &input, int outputRate, int outputChannels,
                                                       MediaWriteError *error) {
    if (!input.isValid() || outputRate <= 0 || outputChannels <= 0) {
        if (error) *error = MediaWriteError::ffmpeg(AVERROR(EINVAL), QStringLiteral("audio format"));
        return nullptr;
    }
    std::unique_ptr<AudioResampler> resampler(new AudioResampler);
    resampler->m_input = input;
    resampler->m_outputRate = outputRate;
    resampler->m_outputChannels = outputChannels;
    AVChannelLayout inLayout{}, outLayout{};
    av_channel_layout_default(&inLayout, input.channels);
    av_channel_layout_default(&outLayout, outputChannels);
    int status = swr_alloc_set_opts2(&resampler->m_context, &outLayout, AV_SAMPLE_FMT_FLT, outputRate, &inLayout,
                                     sampleFormat(input.sample), input.sampleRate, 0, nullptr);
    // Mono to stereo puts the channel on both sides at full level, and
    // stereo to mono averages the sides: what a listener expects of a
    // microphone. (The library's default lowers mono by 3 dB.)
    if (status >= 0 && input.channels == 1 && outputChannels == 2) {
        // The weight of input i in output o is matrix[i + stride * o]. With stride 1 both outputs
        // take 1.0 of the only input, so 0.4 becomes 0.4 and 0.4.
        const double matrix[2] = {1.0, 1.0};
        // The matrix has to be set before swr_init(), which prepares the mix from it.
        status = swr_set_matrix(resampler->m_context, matrix, 1);
    } else if (status >= 0 && input.channels == 2 && outputChannels == 1) {
        // One output with two weights: 0.8 on the left and 0.2 on the right give 0.5.
        const double matrix[2] = {0.5, 0.5};
        status = swr_set_matrix(resampler->m_context, matrix, 2);
    }
    if (status >= 0) status = swr_init(resampler->m_context);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (status < 0) {
        if (error) *error = MediaWriteError::ffmpeg(status, QStringLiteral("audio converter"));
        return nullptr;
    }
    return resampler;
}

AudioResampler::~AudioResampler() {
    swr_free(&m_context);
}

int AudioResampler::run(const uint8_t *const *planes, int frames, std::vector<float> &out) {
    // An upper bound that counts samples still buffered in the context; the vector grows to it and
    // is then cut back to what was made.
    const int capacity = swr_get_out_samples(m_context, frames);
    if (capacity < 0) return -1;
    const size_t start = out.size();
    out.resize(start + size_t(capacity) * m_outputChannels);
    auto *target = reinterpret_cast<uint8_t *>(out.data() + start);
    const int made = swr_convert(m_context, &target, capacity, const_cast<const uint8_t **>(planes), frames);
    // On failure `made` is negative, so the vector returns to its old length with the earlier
    // samples intact.
    out.resize(start + size_t(std::max(made, 0)) * m_outputChannels);
    return made;
}

int AudioResampler::convert(const uint8_t *const *planes, int frames, std::vector<float> &out) {
    // Null planes mean "drain" to the library, so they must not get through to run() from here.
    if (frames <= 0 || !planes) return frames == 0 ? 0 : -1;
    return run(planes, frames, out);
}

int AudioResampler::flush(std::vector<float> &out) {
    return std::max(run(nullptr, 0, out), 0);
}
