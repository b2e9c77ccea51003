#pragma once

#include <vector>

// How the microphone meter turns sound into a needle position: the loudest
// channel's RMS level in decibels over a 50 ms window, mapped linearly from
// -60 dB (empty) to 0 dB (full) and eased halfway towards each new reading.
namespace MicLevelMeter {

constexpr int kWindowMilliseconds = 50;
constexpr float kFloorDecibels = -60.0f;
// What silence measures: far below the floor, but finite.
constexpr float kSilenceDecibels = -160.0f;

// Target position for a level: 0 at -60 dB and below, 1 at 0 dB and above.
float target(float decibels);
// One easing step: current + (target - current) * 0.5.
float smoothed(float current, float target);

// Accumulates interleaved float samples; every full window yields the
// loudest channel's RMS level in decibels.
class Window {
public:
    Window(int sampleRate, int channels);
    // Adds samples; returns the levels of the windows completed by them.
    std::vector<float> add(const float *samples, int frames);

private:
    int m_channels;
    int m_windowFrames;
    int m_frames = 0;
    std::vector<double> m_sumSquares;
};

}  // namespace MicLevelMeter
