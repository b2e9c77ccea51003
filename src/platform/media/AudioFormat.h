#pragma once

// The layout of PCM samples: rate, channel count and sample type.
// Interleaved types hold all channels of a frame together; planar ones keep
// one plane per channel.
struct AudioFormat {
    enum class Sample { s16, s32, f32, s16Planar, s32Planar, f32Planar };

    int sampleRate = 0;
    int channels = 0;
    Sample sample = Sample::f32;

    bool isValid() const { return sampleRate > 0 && channels > 0 && channels <= 16; }
    bool isPlanar() const {
        return sample == Sample::s16Planar || sample == Sample::s32Planar || sample == Sample::f32Planar;
    }
    int bytesPerSample() const { return sample == Sample::s16 || sample == Sample::s16Planar ? 2 : 4; }
    // Bytes of one frame in an interleaved buffer, or of one sample in a plane.
    int bytesPerFrame() const { return isPlanar() ? bytesPerSample() : bytesPerSample() * channels; }

    // 32-bit float, interleaved: what the mixer adds in and hands out.
    static AudioFormat floatInterleaved(int rate, int channels) { return {rate, channels, Sample::f32}; }

    friend bool operator==(const AudioFormat &, const AudioFormat &) = default;
};
