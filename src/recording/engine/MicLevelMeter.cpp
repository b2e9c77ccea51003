/*
 * Measures loudness in Window::add(), maps a reading to a position with target() and eases towards
 * it with smoothed(). Only Window keeps state between calls.
 */
#include "recording/engine/MicLevelMeter.h"

#include <algorithm>
#include <cmath>

namespace MicLevelMeter {

float target(float decibels) {
    if (std::isnan(decibels)) return 0.0f;
    if (decibels >= 0.0f) return 1.0f;
    // For example, -30 dB gives (-30 + 60) / 60 = 0.5.
    return (std::max(decibels, kFloorDecibels) - kFloorDecibels) / -kFloorDecibels;
}

float smoothed(float current, float target) {
    return current + (target - current) * 0.5f;
}

Window::Window(int sampleRate, int channels)
    : m_channels(std::max(channels, 1)),
      m_windowFrames(std::max(1, sampleRate * kWindowMilliseconds / 1000)),
      m_sumSquares(size_t(m_channels), 0.0) {}

std::vector<float> Window::add(const float *samples, int frames) {
    std::vector<float> levels;
    for (int frame = 0; frame < frames; ++frame) {
        const float *values = samples + size_t(frame) * m_channels;
        for (int c = 0; c < m_channels; ++c) m_sumSquares[size_t(c)] += double(values[c]) * values[c];
        // An unfinished window carries over to the next call; at 48000 Hz one takes 2400 frames.
        if (++m_frames < m_windowFrames) continue;
        const double loudest = *std::max_element(m_sumSquares.begin(), m_sumSquares.end());
        const double rms = std::sqrt(loudest / m_windowFrames);
        // Digital silence has no finite logarithm, so it is given the fixed silence level.
        levels.push_back(rms > 0 ? std::max(kSilenceDecibels, float(20.0 * std::log10(rms))) : kSilenceDecibels);
        std::fill(m_sumSquares.begin(), m_sumSquares.end(), 0.0);
        m_frames = 0;
    }
    return levels;
}

}  // namespace MicLevelMeter
