/*
 * Queues copies of a stream's opening chunks, each with the origin its stamp implies, then
 * releases them in order on one shared origin. After that add() passes chunks straight through
 * until flush() starts the cycle again.
 */
#include "platform/audio/CaptureStampSettler.h"

#include <algorithm>

void CaptureStampSettler::add(const AudioChunk &chunk, const Deliver &deliver) {
    if (chunk.frames < 1 || chunk.sampleRate < 1 || chunk.channels < 1) return;
    if (m_settled) {
        deliver(chunk);
        return;
    }
    Held held;
    // Copied because the chunk only points at samples the caller may discard after add() returns.
    held.samples.assign(chunk.samples, chunk.samples + size_t(chunk.frames) * size_t(chunk.channels));
    held.frames = chunk.frames;
    held.sampleRate = chunk.sampleRate;
    held.channels = chunk.channels;
    held.position = m_frames;
    // A chunk stamped 10.5 s with 24000 frames before it at 48 kHz gives origin 10.0.
    held.origin = chunk.captureTime - double(m_frames) / chunk.sampleRate;
    m_frames += chunk.frames;
    m_held.push_back(std::move(held));
    const double heldSeconds = double(m_frames - m_held.front().position) / chunk.sampleRate;
    const auto [low, high] = recentOrigins();
    // Agreement counts only once a full window is held, since a single chunk always agrees with
    // itself.
    if (high - low <= m_limits.spreadSeconds && heldSeconds >= m_limits.windowSeconds) {
        // The last stretch's origins agree; their middle stands for them.
        release((low + high) / 2, deliver);
        m_settled = true;
    } else if (heldSeconds >= m_limits.maxHeldSeconds) {
        release(m_held.back().origin, deliver);
        m_settled = true;
    }
}

std::pair<double, double> CaptureStampSettler::recentOrigins() const {
    const Held &newest = m_held.back();
    const int64_t end = newest.position + newest.frames;
    const auto window = int64_t(m_limits.windowSeconds * newest.sampleRate);
    double low = newest.origin, high = newest.origin;
    // Walks back from the newest chunk; one partly inside the window still counts. Needs a
    // non-empty queue.
    for (auto it = m_held.rbegin(); it != m_held.rend() && it->position + it->frames > end - window; ++it) {
        low = std::min(low, it->origin);
        high = std::max(high, it->origin);
    }
    return {low, high};
}

void CaptureStampSettler::release(double origin, const Deliver &deliver) {
    for (const Held &held : m_held) {
        AudioChunk chunk;
        // Points into the queue, so it is valid only during deliver().
        chunk.samples = held.samples.data();
        chunk.frames = held.frames;
        chunk.sampleRate = held.sampleRate;
        chunk.channels = held.channels;
        chunk.captureTime = origin + double(held.position) / held.sampleRate;
        deliver(chunk);
    }
    m_held.clear();
}

void CaptureStampSettler::flush(const Deliver &deliver) {
    if (!m_held.empty()) release(m_held.back().origin, deliver);
    // The next chunk becomes position 0 of a new count, even if nothing was held.
    m_settled = false;
    m_frames = 0;
}
