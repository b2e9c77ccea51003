/*
 * Reads a video file's length and picture size on a serial worker and writes them into the record
 * that names the file. refresh() copies the path and id into a queued job, which probes the file
 * and posts a second step to the context object. That step looks the record up again, since the
 * list may have changed in the meantime. Both steps share the m_gone flag, which tells them that
 * this object no longer exists.
 */
#include "capture/vault/CaptureVideoFacts.h"

#include "capture/vault/CaptureRecordList.h"
#include "platform/media/VideoProbe.h"

#include <QMetaObject>

#include <cmath>

// The flag goes up before the drain, so a job that ends during the wait posts nothing, and a step
// already posted returns before it uses the list pointer.
CaptureVideoFacts::~CaptureVideoFacts() {
    m_gone->store(true);
    m_queue.drain();
}

QString CaptureVideoFacts::resolutionLabel(const QSize &size) {
    static const struct {
        QSize size;
        const char *label;
    } kNamed[] = {{{1280, 720}, "720p"}, {{1920, 1080}, "1080p"}, {{2560, 1440}, "1440p"}, {{3840, 2160}, "4K"}};
    for (const auto &named : kNamed)
        if (named.size == size) return QString::fromLatin1(named.label);
    return QStringLiteral("%1\u00D7%2").arg(size.width()).arg(size.height());
}

std::optional<int64_t> CaptureVideoFacts::roundedSeconds(double seconds) {
    // Checked before llround, whose result is unspecified for NaN and for values out of range.
    // 12.5 gives 13, as halves round away from zero.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e9) return std::nullopt;
    return int64_t(std::llround(seconds));
}

void CaptureVideoFacts::refresh(const QUuid &id) {
    const CaptureHistoryRecord *record = m_list.find(id);
    if (!record || record->kind != CaptureHistoryKind::video) return;
    const QString path = record->filePath;
    QPointer<QObject> context = m_context;
    CaptureRecordList *list = &m_list;
    auto gone = m_gone;
    m_queue.async([path, id, context, list, gone] {
        const auto probed = VideoProbe::probe(path);
        if (!probed || gone->load()) return;
        const VideoProbe::Info info = *probed;
        if (!context) return;
        QMetaObject::invokeMethod(
            context.data(),
            [path, id, list, gone, info] {
                if (gone->load()) return;
                CaptureHistoryRecord *current = list->find(id);
                if (!current || current->filePath != path) return;
                bool changed = false;
                if (info.durationSeconds) {
                    const std::optional<int64_t> seconds = roundedSeconds(*info.durationSeconds);
                    // Only a differing value counts as a change, so refreshing an unaltered file
                    // leaves the list unnotified.
                    if (seconds && current->duration != seconds) {
                        current->duration = seconds;
                        changed = true;
                    }
                }
                if (info.hasVideo && !info.displaySize.isEmpty()) {
                    const QString label = resolutionLabel(info.displaySize);
                    if (current->resolution != label) {
                        current->resolution = label;
                        changed = true;
                    }
                }
                if (changed) list->changed(false);
            },
            Qt::QueuedConnection);
    });
}
