#include "scroll/ManualFramePipeline.h"

#include <algorithm>
#include <chrono>

ManualFramePipeline::ManualFramePipeline(int maxFrames, qint64 maxBytes)
    : m_maxFrames(std::max(1, maxFrames)), m_maxBytes(std::max<qint64>(1, maxBytes)) {}

ManualFramePipeline::~ManualFramePipeline() {
    m_queue.drain();
}

double ManualFramePipeline::submit(qint64 bytes, std::function<void()> job) {
    double waited = 0.0;
    {
        std::unique_lock lock(m_mutex);
        const auto room = [&] { return m_frames == 0 || (m_frames < m_maxFrames && m_bytes + bytes <= m_maxBytes); };
        if (!room()) {
            const auto from = std::chrono::steady_clock::now();
            m_room.wait(lock, room);
            waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        }
        ++m_frames;
        m_bytes += bytes;
    }
    m_queue.async([this, bytes, job = std::move(job)] {
        job();
        done(bytes);
    });
    return waited;
}

void ManualFramePipeline::post(std::function<void()> job) {
    m_queue.async(std::move(job));
}

int ManualFramePipeline::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

void ManualFramePipeline::done(qint64 bytes) {
    {
        std::lock_guard lock(m_mutex);
        --m_frames;
        m_bytes -= bytes;
    }
    m_room.notify_all();
}
