#include "capture/vault/CaptureThumbnails.h"
#include "support/WorkerPool.h"

#include "support/SerialQueue.h"

#include "capture/vault/CaptureThumbnailFiles.h"
#include "capture/vault/CaptureThumbnailRenderer.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {

// Enough to fill the vault window's first screen at once (a dozen rows or
// cards); each video decoder runs one thread. Two cores stay for the UI and
// any capture under way.
int workerCount() {
    return std::clamp(QThread::idealThreadCount() - 2, 2, 6);
}

}  // namespace

CaptureThumbnails::CaptureThumbnails(Lookup lookup, Renderer renderer, int64_t byteLimit, QObject *parent)
    : QObject(parent), m_lookup(std::move(lookup)), m_cache(byteLimit) {
    m_shared->renderer = renderer ? std::move(renderer) : Renderer(&CaptureThumbnailRenderer::generateThumbnail);
    m_shared->owner = this;
    m_pool->setObjectName(QStringLiteral("com.quibra.capturehistory.thumbs"));
    m_pool->setMaxThreadCount(workerCount());
    // Its threads end after a short quiet spell, as the queues' do.
    m_pool->setExpiryTimeout(int(SerialQueue::kIdleEnd.count()));
    m_shared->mediaOptions.cancel = m_shared->cancel;
    // A thumbnail is worth a few seconds at most; a file that takes longer
    // is damaged or on a stalled mount.
    m_shared->mediaOptions.timeout = std::chrono::seconds(5);
}

CaptureThumbnails::~CaptureThumbnails() {
    {
        std::lock_guard lock(m_shared->ownerMutex);
        m_shared->owner = nullptr;
    }
    m_shared->cancel->store(true);
    m_pool->clear();
    // A render under way ends at its next look at the flag (a video between
    // frames; a still picture once decoded) and its picture goes to no one:
    // the pool is deleted once it ended, on a worker, where the wait costs
    // no one anything. The application waits for that worker as it ends.
    WorkerPool::start([pool = m_pool.release()] {
        pool->waitForDone();
        delete pool;
    });
    // Every caller hears back, even when the vault goes away first.
    QCoreApplication *app = QCoreApplication::instance();
    for (const QString &key : m_cache.waitingKeys()) {
        for (Completion &completion : m_cache.takeWaiters(key)) {
            if (!completion) continue;
            if (app) {
                QMetaObject::invokeMethod(
                    app, [completion] { completion(std::nullopt); }, Qt::QueuedConnection);
            }
        }
    }
}

void CaptureThumbnails::thumbnailAsync(const CaptureHistoryRecord &record, int maxPixelSize, Completion completion) {
    const QString key = CaptureThumbnailCache::key(record.id, maxPixelSize);
    if (std::optional<QImage> hit = m_cache.find(key)) {
        if (completion) completion(std::move(hit));
        return;
    }
    if (!m_cache.wait(key, std::move(completion))) return;  // already rendering: answered with it
    setWaiting(record.id, maxPixelSize, true);
    render(record, maxPixelSize);
}

void CaptureThumbnails::invalidate() {
    m_cache.clear();
}

void CaptureThumbnails::setWaiting(const QUuid &id, int maxPixelSize, bool waiting) {
    std::lock_guard lock(m_shared->sizesMutex);
    QHash<QUuid, QHash<int, bool>> &waitingSizes = m_shared->waitingSizes;
    if (waiting) {
        waitingSizes[id][maxPixelSize] = false;
        return;
    }
    auto it = waitingSizes.find(id);
    if (it == waitingSizes.end()) return;
    it->remove(maxPixelSize);
    if (it->isEmpty()) waitingSizes.erase(it);
}

std::vector<int> CaptureThumbnails::Shared::claimSizes(const QUuid &id, int maxPixelSize) {
    std::lock_guard lock(sizesMutex);
    auto it = waitingSizes.find(id);
    if (it == waitingSizes.end() || it->value(maxPixelSize, true)) return {};
    std::vector<int> sizes;
    for (auto size = it->begin(); size != it->end(); ++size) {
        if (size.value()) continue;
        size.value() = true;
        sizes.push_back(size.key());
    }
    return sizes;
}

void CaptureThumbnails::render(const CaptureHistoryRecord &record, int maxPixelSize) {
    const uint64_t generation = m_cache.generation();
    // The rows and cards on screen come from small stored copies in a few
    // milliseconds each; a preview decodes the whole capture. The small
    // ones go first, in the order asked (top to bottom), so a window's first
    // screen never waits behind its preview.
    const int priority = maxPixelSize <= CaptureThumbnailFiles::kStoredSize ? 1 : 0;
    WorkerPool::start(
        [shared = m_shared, record, maxPixelSize, generation] {
            const std::vector<int> sizes = shared->claimSizes(record.id, maxPixelSize);
            if (sizes.empty()) return;  // made by a render of another size
            const int largest = *std::max_element(sizes.begin(), sizes.end());
            const std::optional<QImage> image =
                shared->cancel->load() ? std::nullopt : shared->renderer(record, largest, shared->mediaOptions);
            for (int size : sizes) {
                if (shared->cancel->load()) return;  // no one to answer
                std::optional<QImage> sized = image;
                if (image && size != largest) {
                    sized = image->scaled(CaptureThumbnailRenderer::fittedSize(image->size(), size),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }
                // Posted while the owner is whole; an answer still waiting
                // when it goes is dropped with it.
                std::lock_guard lock(shared->ownerMutex);
                if (!shared->owner) return;
                CaptureThumbnails *owner = shared->owner;
                QMetaObject::invokeMethod(
                    owner,
                    [owner, id = record.id, size, generation, sized = std::move(sized)]() mutable {
                        owner->finished(id, size, generation, std::move(sized));
                    },
                    Qt::QueuedConnection);
            }
        },
        m_pool.get(), priority);
}

void CaptureThumbnails::finished(const QUuid &id, int maxPixelSize, uint64_t generation, std::optional<QImage> image) {
    const QString key = CaptureThumbnailCache::key(id, maxPixelSize);
    setWaiting(id, maxPixelSize, false);
    if (generation != m_cache.generation()) {
        // The capture changed while this ran: render it again as it is now.
        const std::optional<CaptureHistoryRecord> current = m_lookup ? m_lookup(id) : std::nullopt;
        if (current) {
            setWaiting(id, maxPixelSize, true);
            render(*current, maxPixelSize);
            return;
        }
        image.reset();  // gone from the vault meanwhile
    }
    if (image) m_cache.insert(key, *image, generation);
    answer(key, image);
}

void CaptureThumbnails::answer(const QString &key, const std::optional<QImage> &image) {
    for (Completion &completion : m_cache.takeWaiters(key)) {
        if (completion) completion(image);
    }
}
