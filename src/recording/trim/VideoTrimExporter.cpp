/*
 * Runs one trim at a time on a trimmer it owns and reuses, and passes the trimmer's signals to the
 * callbacks given to start().
 */
#include "recording/trim/VideoTrimExporter.h"

#include "platform/media/VideoTrimmer.h"
#include "support/AppLog.h"

VideoTrimExporter::VideoTrimExporter() : m_trimmer(std::make_unique<VideoTrimmer>()) {}

// Defined here because deleting the trimmer needs its full type, which the header only declares.
VideoTrimExporter::~VideoTrimExporter() = default;

bool VideoTrimExporter::start(const QString &source, int64_t startMs, int64_t endMs,
                              std::function<void(float)> progress,
                              std::function<void(const TrimExportResult &)> completion) {
    // Tested before the disconnect, so a refused call leaves the running export's callbacks in
    // place.
    if (m_trimmer->isRunning()) return false;
    // Drops the previous export's callbacks, which would otherwise fire again for this one.
    m_trimmer->disconnect();
    // With the trimmer as context object, the callbacks run in its thread and their connections
    // end with it.
    QObject::connect(m_trimmer.get(), &VideoTrimmer::progress, m_trimmer.get(), std::move(progress));
    QObject::connect(m_trimmer.get(), &VideoTrimmer::finished, m_trimmer.get(),
                     [completion = std::move(completion)](const VideoTrimmer::Result &result) {
                         logg(LogArea::recorder,
                              QStringLiteral("trim export %1 — %2ms")
                                  .arg(result.method == VideoTrimmer::Method::streamCopy ? QStringLiteral("copy")
                                                                                         : QStringLiteral("re-encode"))
                                  .arg(result.elapsedMs, 0, 'f', 0));
                         completion({result.ok(), result.url, result.ok() ? QString() : result.error.logText()});
                     });
    return m_trimmer->start(source, startMs, endMs);
}
