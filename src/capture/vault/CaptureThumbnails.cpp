#include "capture/vault/CaptureThumbnails.h"

#include "capture/vault/CaptureThumbnailRenderer.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {

// Enough to keep a scrolling grid fed; each video decoder runs one thread,
// and more workers would only compete with the capture and the UI.
int workerCount() {
    return std::clamp(QThread::idealThreadCount() / 2, 2, 4);
}

}  // namespace

CaptureThumbnails::CaptureThumbnails(Lookup lookup, Renderer renderer, int64_t byteLimit, QObject *parent)
    : QObject(parent),
      m_lookup(std::move(lookup)),
      m_renderer(renderer ? std::move(renderer) : Renderer(&CaptureThumbnailRenderer::generateThumbnail)),
      m_cache(byteLimit) {
    m_pool.setObjectName(QStringLiteral("com.quibra.capturehistory.thumbs"));
    m_pool.setMaxThreadCount(workerCount());
    m_mediaOptions.cancel = m_cancel;
    // A thumbnail is worth a few seconds at most; a file that takes longer
    // is damaged or on a stalled mount.
    m_mediaOptions.timeout = std::chrono::seconds(5);
}

CaptureThumbnails::~CaptureThumbnails() {
    m_cancel->store(true);
    m_pool.clear();
    m_pool.waitForDone();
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
    render(record, maxPixelSize, key);
}

void CaptureThumbnails::invalidate() {
    m_cache.clear();
}

void CaptureThumbnails::render(const CaptureHistoryRecord &record, int maxPixelSize, const QString &key) {
    const uint64_t generation = m_cache.generation();
    m_pool.start([this, record, maxPixelSize, key, generation] {
        std::optional<QImage> image =
            m_cancel->load() ? std::nullopt : m_renderer(record, maxPixelSize, m_mediaOptions);
        QMetaObject::invokeMethod(
            this,
            [this, id = record.id, maxPixelSize, key, generation, image = std::move(image)]() mutable {
                finished(id, maxPixelSize, key, generation, std::move(image));
            },
            Qt::QueuedConnection);
    });
}

void CaptureThumbnails::finished(const QUuid &id, int maxPixelSize, const QString &key, uint64_t generation,
                                 std::optional<QImage> image) {
    if (generation != m_cache.generation()) {
        // The capture changed while this ran: render it again as it is now.
        const std::optional<CaptureHistoryRecord> current = m_lookup ? m_lookup(id) : std::nullopt;
        if (current) {
            render(*current, maxPixelSize, key);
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
