/*
 * Turns monotonic capture times into places in the file by subtracting the session start and the
 * pauses that ended before the stamp. placeVideo() sets that start with the first frame it keeps;
 * until then the sound and position queries give nothing. Video and sound both look up their
 * pauses through pausedBefore(), so they are cut at the same instants. One mutex guards all state
 * that changes.
 */
#include "recording/engine/SampleTimeline.h"

#include <algorithm>
#include <cmath>

SampleTimeline::SampleTimeline(int fps) : m_fps(fps > 0 ? fps : 1) {}

bool SampleTimeline::pause(double now) {
    std::lock_guard lock(m_mutex);
    if (m_paused) return false;
    m_paused = true;
    m_pauseStartedAt = now;
    return true;
}

bool SampleTimeline::resume(double now) {
    std::lock_guard lock(m_mutex);
    if (!m_paused) return false;
    // A span that is negative, zero or not finite cuts nothing, but the pause still ends. Before
    // the first frame only the total grows; placeVideo() zeroes it when the file starts.
    const double span = now - m_pauseStartedAt;
    if (std::isfinite(span) && span > 0) {
        m_pausedTotal += span;
        if (m_sessionStart) m_pauses.push_back({m_pauseStartedAt, now});
    }
    m_paused = false;
    return true;
}

bool SampleTimeline::isPaused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

double SampleTimeline::pausedTotal() const {
    std::lock_guard lock(m_mutex);
    return m_pausedTotal;
}

SampleTimeline::VideoPlacement SampleTimeline::placeVideo(double stamp) {
    std::lock_guard lock(m_mutex);
    VideoPlacement placement;
    if (!std::isfinite(stamp)) return placement;
    if (!m_sessionStart) {
        if (m_paused) return placement;
        m_sessionStart = stamp;
        m_pausedTotal = 0;
        m_pauses.clear();
        m_lastIndex = 0;
        return {true, true, 0};
    }
    // A grab is placed by when it was taken, not when it arrives: one taken
    // inside a pause shows the paused span and is dropped even when it
    // arrives after the resume, and one taken before a pause loses only the
    // pauses before it.
    const std::optional<double> paused = pausedBefore(stamp);
    if (!paused) return placement;
    const double exact = (stamp - *m_sessionStart - *paused) * m_fps;
    // A grab that ran late keeps the slot it was meant for while that slot
    // is free, so one slow grab does not push the next, punctual one out.
    const auto earlier = int64_t(std::floor(exact));
    // With slot 4 used last, exact 5.7 takes slot 5, where plain rounding would give 6 and block
    // the next punctual grab. With slot 5 already used, 5.7 rounds to 6; 5.8 is too late for slot
    // 5 even when it is free.
    const int64_t index =
        earlier > m_lastIndex && exact - double(earlier) < kLateSlotShare ? earlier : int64_t(std::llround(exact));
    if (index <= m_lastIndex) return placement;
    m_lastIndex = index;
    return {true, false, index};
}

std::optional<double> SampleTimeline::audioOffset(double stamp) const {
    std::lock_guard lock(m_mutex);
    if (!m_sessionStart || !std::isfinite(stamp)) return std::nullopt;
    const std::optional<double> paused = pausedBefore(stamp);
    if (!paused) return std::nullopt;
    return stamp - *m_sessionStart - *paused;
}

std::optional<double> SampleTimeline::pausedBefore(double stamp) const {
    // The running pause is not in the list yet, so it is tested apart. A pause includes its start
    // but not its end: with pauses 10–12 and 20–25, stamp 15 gives 2, 22 gives none and 25 gives
    // 7.
    if (m_paused && stamp >= m_pauseStartedAt) return std::nullopt;
    double paused = 0;
    for (const Pause &pause : m_pauses) {
        if (stamp >= pause.to) {
            paused += pause.to - pause.from;
        } else if (stamp >= pause.from) {
            return std::nullopt;
        }
    }
    return paused;
}

std::optional<SampleTimeline::AudioSpan> SampleTimeline::placeAudio(double stamp, int frames, int rate) const {
    if (frames < 1 || rate < 1 || !std::isfinite(stamp)) return std::nullopt;
    std::optional<double> start;
    {
        // The lock must be released before audioOffset(), which takes the same non-recursive
        // mutex. The copy stays valid because the start never changes once set.
        std::lock_guard lock(m_mutex);
        start = m_sessionStart;
    }
    if (!start) return std::nullopt;
    AudioSpan span;
    if (stamp < *start) {
        // A chunk at 48000 Hz that begins 4 ms early loses 192 frames. The small subtraction keeps
        // rounding noise just above a whole number from costing one more.
        span.skipFrames = int(std::ceil((*start - stamp) * rate - 1e-6));
        if (span.skipFrames >= frames) return std::nullopt;
        stamp += double(span.skipFrames) / rate;
    }
    const std::optional<double> offset = audioOffset(stamp);
    if (!offset) return std::nullopt;
    span.offset = std::max(0.0, *offset);
    return span;
}

std::optional<double> SampleTimeline::position(double now) const {
    std::lock_guard lock(m_mutex);
    if (!m_sessionStart) return std::nullopt;
    // The running pause is not in the paused total, so the end is held at its start instead.
    const double end = m_paused ? m_pauseStartedAt : now;
    return std::max(0.0, end - *m_sessionStart - m_pausedTotal);
}

double SampleTimeline::videoEnd() const {
    std::lock_guard lock(m_mutex);
    return m_sessionStart ? double(m_lastIndex + 1) / m_fps : 0.0;
}

bool SampleTimeline::hasStarted() const {
    std::lock_guard lock(m_mutex);
    return m_sessionStart.has_value();
}
