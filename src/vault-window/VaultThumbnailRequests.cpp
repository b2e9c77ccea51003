/*
 * Gathers calls to schedule() into one pass over the visible captures, asks the store for pictures
 * that are neither cached nor already asked for, and emits arrived() as each answer comes.
 */
#include "vault-window/VaultThumbnailRequests.h"

#include "capture/vault/CaptureHistoryManager.h"

#include <QPointer>

VaultThumbnailRequests::VaultThumbnailRequests(CaptureHistoryManager &history, Visible visible,
                                               std::function<int()> size, QObject *parent)
    : QObject(parent), m_history(history), m_visible(std::move(visible)), m_size(std::move(size)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &VaultThumbnailRequests::requestVisible);
}

void VaultThumbnailRequests::requestVisible() {
    const int size = m_size();
    // An answer may come after this object is gone; the guarded pointer then turns it into a
    // no-op.
    QPointer<VaultThumbnailRequests> self(this);
    // Top to bottom: the newest captures on screen first.
    for (const CaptureHistoryRecord *record : m_visible()) {
        const QString key = CaptureThumbnailCache::key(record->id, size);
        if (m_asked.contains(key)) continue;
        if (m_history.thumbnails().cached(record->id, size)) continue;
        // Marked before the call, so that even an answer delivered at once would find the key to
        // remove. The key is built with the size, so forget() is not needed when only the size
        // changes.
        m_asked.insert(key);
        ++m_requests;
        m_history.thumbnailAsync(*record, size, [self, key, id = record->id](std::optional<QImage> image) {
            if (!self) return;
            // A picture evicted later may be asked for again; one that
            // cannot be made is not.
            if (image) self->m_asked.remove(key);
            Q_EMIT self->arrived(id);
        });
    }
}

void VaultThumbnailRequests::prefetch(CaptureHistoryManager &history, int size, int count) {
    const std::vector<CaptureHistoryRecord> &records = history.records();
    // Static, so it leaves no mark in m_asked. `count` must not be negative, since the cast would
    // turn it into a huge bound.
    for (size_t i = 0; i < records.size() && i < size_t(count); ++i) {
        if (history.thumbnails().cached(records[i].id, size)) continue;
        history.thumbnailAsync(records[i], size, [](const std::optional<QImage> &) {});
    }
}
