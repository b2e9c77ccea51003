#pragma once

#include "platform/media/EncoderFrame.h"
#include "platform/media/VideoFrameConverter.h"
#include "platform/ScreenGrabber.h"
#include "recording/engine/SampleTimeline.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The video side of a take on a thread of its own: at every 1/fps deadline
// (absolute, so the rate does not drift with the work) it grabs the target,
// stamps the picture right after the grab, asks the timeline for its slot
// and converts it to an encoder frame for the writer. When the writer's
// queue is full the frame is dropped and counted rather than waited for.
class VideoCaptureLoop {
public:
    struct Sink {
        std::function<bool()> hasRoom;  // the writer can take one more frame
        std::function<void(EncoderFrame &&, int64_t frameIndex)> deliver;
        std::function<void(const GrabError &)> failed;  // the target can no longer be grabbed; the loop ends
    };

    struct Statistics {
        int64_t grabs = 0;
        int64_t delivered = 0;
        int64_t droppedQueueFull = 0;
        int64_t droppedSameSlot = 0;  // not later than the previous frame's slot
        int64_t lateTicks = 0;        // deadlines missed by more than one period
        double grabMs = 0;
        double convertMs = 0;
    };

    VideoCaptureLoop(std::unique_ptr<FrameStream> stream, int fps, const QSize &outputSize, SampleTimeline &timeline,
                     Sink sink);
    ~VideoCaptureLoop();  // stop()

    void start();
    // Ends the loop and waits for its thread; a grab under way finishes.
    void stop();

    Statistics statistics() const;

private:
    void run();
    bool captureOne();

    std::unique_ptr<FrameStream> m_stream;
    const int m_fps;
    VideoFrameConverter m_converter;
    SampleTimeline &m_timeline;
    Sink m_sink;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    Statistics m_stats;
    std::thread m_thread;
};
