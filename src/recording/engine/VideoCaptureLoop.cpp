/*
 * Runs the grab loop on its own thread until stop() is called or a grab fails. run() keeps the
 * pace and captureOne() takes a single picture through timeline, converter and sink. The mutex
 * covers the stop flag and the statistics but is released during a grab, so readers need not wait
 * for one. Stopping is final: a later start() creates no thread.
 */
#include "recording/engine/VideoCaptureLoop.h"

#include "recording/engine/MonotonicClock.h"

#include <pthread.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

VideoCaptureLoop::VideoCaptureLoop(std::unique_ptr<FrameStream> stream, int fps, const QSize &outputSize,
                                   SampleTimeline &timeline, Sink sink)
    : m_stream(std::move(stream)), m_fps(fps), m_converter(outputSize), m_timeline(timeline), m_sink(std::move(sink)) {}

VideoCaptureLoop::~VideoCaptureLoop() {
    stop();
}

void VideoCaptureLoop::start() {
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable() && !m_stopping) m_thread = std::thread([this] { run(); });
}

void VideoCaptureLoop::stop() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the loop cannot miss the wake-up between testing the flag and
        // going to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    // Joined without the lock, which the loop needs in order to end. The sink's functions run on
    // the loop's thread, so they must not call stop(): the thread would join itself.
    if (m_thread.joinable()) m_thread.join();
}

VideoCaptureLoop::Statistics VideoCaptureLoop::statistics() const {
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void VideoCaptureLoop::run() {
    pthread_setname_np(pthread_self(), "quibra-capture");
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_fps));
    auto deadline = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        const bool goOn = captureOne();
        lock.lock();
        if (!goOn) break;
        deadline += period;
        const auto now = Clock::now();
        // At 30 fps after a deadline of 100 ms the next is 133.3. Work ending at 150 leads to an
        // immediate grab on the old grid; ending at 170, past 166.7, it moves the grid to 170.
        if (deadline + period < now) {
            // Far behind (a stalled server): start afresh instead of firing
            // a burst of grabs to catch up.
            ++m_stats.lateTicks;
            deadline = now;
        }
        m_wake.wait_until(lock, deadline, [&] { return m_stopping; });
    }
}

bool VideoCaptureLoop::captureOne() {
    const auto grabStarted = Clock::now();
    const QImage image = m_stream->grabFrame();
    const double stamp = MonotonicClock::now();
    const double grabMs = msSince(grabStarted);
    if (image.isNull()) {
        if (m_sink.failed) m_sink.failed(m_stream->lastError());
        return false;
    }
    const SampleTimeline::VideoPlacement placement = m_timeline.placeVideo(stamp);
    double convertMs = 0;
    bool delivered = false;
    bool full = false;
    if (placement.keep) {
        // Asked before converting, so a full queue costs no conversion. The slot is already used
        // up in the timeline, and the next frame gets a later one.
        full = m_sink.hasRoom && !m_sink.hasRoom();
        if (!full) {
            const auto convertStarted = Clock::now();
            EncoderFrame frame = m_converter.convert(image);
            convertMs = msSince(convertStarted);
            if (!frame.isNull()) {
                m_sink.deliver(std::move(frame), placement.frameIndex);
                delivered = true;
            }
        }
    }
    std::lock_guard lock(m_mutex);
    ++m_stats.grabs;
    m_stats.grabMs += grabMs;
    m_stats.convertMs += convertMs;
    if (delivered) ++m_stats.delivered;
    if (full) ++m_stats.droppedQueueFull;
    // The timeline's lock is taken inside this one; the timeline never calls back into the loop,
    // so the two cannot deadlock.
    if (!placement.keep && !m_timeline.isPaused()) ++m_stats.droppedSameSlot;
    return true;
}
