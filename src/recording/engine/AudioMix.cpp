/*
 * Keeps a buffer of summed samples that begins at m_mixStart and, for each source, the frame where
 * its next buffer continues. add() chooses a buffer's position and addAt() sums it in; take() cuts
 * the front off and moves m_mixStart on, after which earlier frames can no longer change.
 * dueFrame() and hasReached() only read these positions, to tell the caller how far take() should
 * go. Nothing here locks, so calls from several threads must be serialized outside.
 */
#include "recording/engine/AudioMix.h"

#include <algorithm>

AudioMix::Placement AudioMix::add(Source source, const float *samples, int64_t frames, int64_t stampFrame,
                                  std::optional<int64_t> clockFrame) {
    if (!samples || frames < 1) return Placement::dropped;
    // A dropped buffer leaves the source's position untouched, so one bogus stamp cannot shift the
    // sound that follows.
    const int64_t newest = std::max(m_latestFrame, clockFrame.value_or(m_latestFrame));
    if (stampFrame > newest + m_limits.futureFrames) return Placement::dropped;

    std::optional<int64_t> &next = m_next[int(source)];
    Placement placement = Placement::placed;
    int64_t position = stampFrame;
    int64_t skip = 0;
    if (next) {
        // Positive when the stamp lies after the end-to-end position. With the default limit of
        // 2400 frames and next at 48000, a stamp of 49000 still goes to 48000, while 51000 is
        // placed at 51000.
        const int64_t drift = stampFrame - *next;
        if (*next < m_mixStart || drift > m_limits.reanchorFrames) {
            // Late (a stall, or a clock running slow): continue at the stamp;
            // the gap stays silent.
            placement = Placement::reanchored;
        } else if (drift < -m_limits.reanchorFrames) {
            // Ahead of its stamps (a clock running fast): the part that would
            // lie over this source's own sound is left out.
            placement = Placement::reanchored;
            // With next at 50000, a stamp of 47000 and 4800 frames, 3000 are skipped and 1800 land
            // at 50000. The source then continues at 51800, which is again stamp plus length.
            skip = std::min(frames, *next - stampFrame);
            position = *next;
        } else {
            position = *next;
        }
    }
    next = position + (frames - skip);
    if (skip < frames) addAt(samples + skip * kChannels, frames - skip, position);
    return placement;
}

void AudioMix::addAt(const float *samples, int64_t frames, int64_t position) {
    int64_t relative = position - m_mixStart;
    if (relative < 0) {
        // Already handed out: only the rest can still be heard.
        const int64_t cut = -relative;
        if (cut >= frames) return;
        samples += cut * kChannels;
        frames -= cut;
        relative = 0;
    }
    const size_t needed = size_t(relative + frames) * kChannels;
    // Growing with zeros gives silence in gaps and lets the loop below add without asking whether
    // a frame was written before.
    if (m_mix.size() < needed) m_mix.resize(needed, 0.0f);
    float *target = m_mix.data() + relative * kChannels;
    const int64_t count = frames * kChannels;
    for (int64_t i = 0; i < count; ++i) target[i] += samples[i];
    m_latestFrame = std::max(m_latestFrame, m_mixStart + relative + frames);
}

std::vector<float> AudioMix::take(int64_t endFrame) {
    const int64_t frames = endFrame - m_mixStart;
    if (frames < 1) return {};
    const size_t count = size_t(frames) * kChannels;
    std::vector<float> out(count, 0.0f);
    const size_t available = std::min(count, m_mix.size());
    // Clamped only here, so that overlapping sources are summed in full first: 0.8 + 0.7 is held
    // as 1.5 and goes out as 1.0.
    for (size_t i = 0; i < available; ++i) out[i] = std::clamp(m_mix[i], -1.0f, 1.0f);
    m_mix.erase(m_mix.begin(), m_mix.begin() + ptrdiff_t(available));
    m_mixStart = endFrame;
    m_latestFrame = std::max(m_latestFrame, m_mixStart);
    return out;
}

int64_t AudioMix::dueFrame(int64_t latencyFrames, std::optional<int64_t> clockFrame, int64_t stallFrames,
                           int64_t firstSoundFrames) const {
    int64_t due = m_latestFrame - latencyFrames;
    int64_t patience = std::max<int64_t>(stallFrames, 0);
    for (size_t source = 0; source < m_next.size(); ++source) {
        // A source not heard from yet is waited for only when it was opened.
        const bool heard = m_next[source].has_value();
        const std::optional<int64_t> next = heard ? m_next[source] : m_expected[source];
        if (!next) continue;
        const int64_t allowance = heard ? stallFrames : std::max(stallFrames, firstSoundFrames);
        if (clockFrame && *next < *clockFrame - allowance) continue;  // stalled
        patience = std::max(patience, allowance);
        due = std::min(due, *next);
    }
    // Patience is at least 0, which keeps the lower bound from passing the upper one, as
    // std::clamp requires. With the clock at 300000, a stall allowance of 144000 and no sound,
    // output moves on to 156000.
    if (clockFrame) due = std::clamp(due, *clockFrame - patience, *clockFrame);
    return due;
}

bool AudioMix::hasReached(int64_t endFrame, int64_t stallFrames) const {
    for (size_t source = 0; source < m_next.size(); ++source) {
        const std::optional<int64_t> next = m_next[source] ? m_next[source] : m_expected[source];
        if (next && *next < endFrame && *next >= endFrame - stallFrames) return false;
    }
    return true;
}
