#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "support/SerialQueue.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class CaptureRecordList;

// Keeps a recording's length and picture size as its file says: a new take
// and a trimmed one are read back from their files on a worker, and their
// record follows. The recorder's own clock (pauses, frames still in flight)
// and its chosen size (an area or a window is not the preset) are no
// measure of the file.
class CaptureVideoFacts {
public:
    CaptureVideoFacts(CaptureRecordList &list, QObject &context) : m_list(list), m_context(&context) {}
    // Waits for a reading under way; its result is dropped.
    ~CaptureVideoFacts();

    // Reads the file of the video record `id` and updates its duration and
    // resolution (main thread, later). A record whose file moved or changed
    // in between keeps what it has.
    void refresh(const QUuid &id);

    // The label of a picture size: a named size only when it is exactly
    // that size (1280×720 "720p", 1920×1080 "1080p", 2560×1440 "1440p",
    // 3840×2160 "4K"), else width "×" height, as "880×480".
    static QString resolutionLabel(const QSize &size);
    // Seconds as people read a length: rounded to the nearest second, so a
    // 12.55 s take is 13 s.
    static std::optional<int64_t> roundedSeconds(double seconds);

private:
    CaptureRecordList &m_list;
    QPointer<QObject> m_context;
    std::shared_ptr<std::atomic_bool> m_gone = std::make_shared<std::atomic_bool>(false);
    SerialQueue m_queue{QStringLiteral("com.quibra.capturehistory.videofacts")};
};
