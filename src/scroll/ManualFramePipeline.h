#pragma once

#include "support/SerialQueue.h"

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>

// Hands manual capture's grabbed frames from its grab loop to the analysis
// (comparison, travel, keeping, the panel's preview), which runs on a queue
// of its own: a grab that follows a flick of the wheel is not held up by
// the analysis of the frame before, whose cost at device scale 2 exceeds
// the browser's time between paints. The frames waiting for the analysis
// are bounded by count and bytes; a grab loop that gets that far ahead
// waits for room (submit), so memory stays bounded whatever the analysis
// costs. Jobs run in the order they were submitted. Thread-safe.
class ManualFramePipeline {
public:
    static inline const QString kQueueLabel = QStringLiteral("com.dervan.quibra.scroll.manual.analysis");

    ManualFramePipeline(int maxFrames, qint64 maxBytes);
    // Runs every job already submitted.
    ~ManualFramePipeline();

    // Queues `job`, which holds a frame of `bytes`, once there is room for
    // it (at once while fewer than the bounds wait); returns the seconds it
    // waited for room. A job is always taken: one larger than the byte
    // bound alone waits until nothing else does.
    double submit(qint64 bytes, std::function<void()> job);
    // Queues a job that holds no frame, at once.
    void post(std::function<void()> job);
    // Waits until every job submitted so far has run.
    void drain() { m_queue.drain(); }
    bool isCurrentThread() const { return m_queue.isCurrentThread(); }
    // Frames submitted and not yet analysed.
    int waiting() const;

private:
    void done(qint64 bytes);

    const int m_maxFrames;
    const qint64 m_maxBytes;
    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    int m_frames = 0;
    qint64 m_bytes = 0;
    SerialQueue m_queue{kQueueLabel};
};
