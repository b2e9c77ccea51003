#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/CaptureThumbnailCache.h"
#include "platform/media/MediaReadOptions.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include "support/LocalThreadPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Thumbnails of vault captures for the views: answered at once from the
// cache, else rendered on a bounded pool of workers
// ("com.quibra.capturehistory.thumbs") and handed back on the main thread.
// One render per key runs at a time however many views ask; a render that
// finishes after invalidate() (an edit, a trim, a relocation) is not cached
// nor shown but done again from the capture as it is now. A render that
// starts while other sizes of its capture wait decodes the file once, at the
// largest of them, and scales down for the rest. Renders of the sizes the
// lists show run ahead of larger ones. The renders hold their own state, not
// this object's: when it goes, they are told to stop and are not waited for
// (their pictures would go to no one); the stored copies they hand on are
// still written.
class CaptureThumbnails : public QObject {
    Q_OBJECT

public:
    using Completion = CaptureThumbnailCache::Completion;
    using Renderer =
        std::function<std::optional<QImage>(const CaptureHistoryRecord &, int maxPixelSize, const MediaReadOptions &)>;
    // The record as the vault holds it now (its file may have moved), or
    // nullopt once it is gone.
    using Lookup = std::function<std::optional<CaptureHistoryRecord>(const QUuid &)>;

    // Without a renderer, CaptureThumbnailRenderer::generateThumbnail.
    explicit CaptureThumbnails(Lookup lookup, Renderer renderer = {},
                               int64_t byteLimit = CaptureThumbnailCache::kDefaultByteLimit, QObject *parent = nullptr);
    // Drops renders not yet started and tells those under way to stop,
    // without waiting for them; callers still waiting get none, later on the
    // main thread.
    ~CaptureThumbnails() override;

    // `completion` gets the thumbnail or none, always on the main thread:
    // at once on a cache hit, later otherwise.
    void thumbnailAsync(const CaptureHistoryRecord &record, int maxPixelSize, Completion completion);
    // Replaces the renderer; only before the first request (benchmark,
    // tests: to count or slow renders).
    void setRenderer(Renderer renderer) { m_shared->renderer = std::move(renderer); }
    // Empties the cache; renders under way are done again when they end.
    void invalidate();

    const CaptureThumbnailCache &cache() const { return m_cache; }
    // The cached thumbnail of a capture at a size, never rendering: what a
    // view may paint now. Main thread.
    std::optional<QImage> cached(const QUuid &id, int maxPixelSize) {
        return m_cache.find(CaptureThumbnailCache::key(id, maxPixelSize));
    }
    // Waits until no render is queued or running (tests, benchmark).
    void waitForRenders() { m_pool->waitForDone(); }

private:
    // What the renders use, shared with them: it outlives this object while
    // a render still runs.
    struct Shared {
        Renderer renderer;
        MediaReadOptions mediaOptions;
        std::shared_ptr<std::atomic_bool> cancel = std::make_shared<std::atomic_bool>(false);
        // Sizes with callers waiting, per capture, and whether a render
        // under way makes them.
        std::mutex sizesMutex;
        QHash<QUuid, QHash<int, bool>> waitingSizes;
        // Where a finished render is answered; null once the owner went.
        std::mutex ownerMutex;
        CaptureThumbnails *owner = nullptr;

        // On a worker: the sizes of `id` this render makes (all that wait
        // and no other render makes), empty when another render makes it.
        std::vector<int> claimSizes(const QUuid &id, int maxPixelSize);
    };

    void render(const CaptureHistoryRecord &record, int maxPixelSize);
    void setWaiting(const QUuid &id, int maxPixelSize, bool waiting);
    void finished(const QUuid &id, int maxPixelSize, uint64_t generation, std::optional<QImage> image);
    void answer(const QString &key, const std::optional<QImage> &image);

    Lookup m_lookup;
    CaptureThumbnailCache m_cache;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    // Handed on when this object goes, and deleted once its last render
    // ended (see the destructor).
    std::unique_ptr<LocalThreadPool> m_pool = std::make_unique<LocalThreadPool>();
};
