/*
 * Pairs a list in order of use with a hash of iterators into it and a running byte total; lookup
 * and eviction need no scan, but all three must change together.
 */
#include "capture/vault/CaptureThumbnailCache.h"

#include "support/JsonAdapters.h"

CaptureThumbnailCache::CaptureThumbnailCache(int64_t byteLimit) : m_byteLimit(byteLimit) {}

QString CaptureThumbnailCache::key(const QUuid &id, int maxPixelSize) {
    return JsonAdapters::uuidString(id) + QLatin1Char('-') + QString::number(maxPixelSize);
}

std::optional<QImage> CaptureThumbnailCache::find(const QString &key) {
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd()) return std::nullopt;
    // Relinks the node without copying it, so the iterator held in m_index stays valid.
    m_entries.splice(m_entries.begin(), m_entries, *it);
    return m_entries.front().image;
}

bool CaptureThumbnailCache::insert(const QString &key, const QImage &image, uint64_t generation) {
    if (generation != m_generation || image.isNull()) return false;
    const int64_t bytes = image.sizeInBytes();
    if (bytes > m_byteLimit) return false;
    // The old entry goes first, so its bytes don't count against its replacement in evictToFit().
    if (const auto it = m_index.constFind(key); it != m_index.constEnd()) {
        m_bytes -= (*it)->bytes;
        m_entries.erase(*it);
        m_index.remove(key);
    }
    evictToFit(bytes);
    m_entries.push_front({key, image, bytes});
    m_index.insert(key, m_entries.begin());
    m_bytes += bytes;
    return true;
}

void CaptureThumbnailCache::evictToFit(int64_t incoming) {
    // With a limit of 100 and 90 held, an incoming 30 drops entries from the back until at most 70
    // remain.
    while (!m_entries.empty() && m_bytes + incoming > m_byteLimit) {
        m_bytes -= m_entries.back().bytes;
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
}

bool CaptureThumbnailCache::wait(const QString &key, Completion completion) {
    auto it = m_waiting.find(key);
    const bool first = it == m_waiting.end();
    if (first) it = m_waiting.insert(key, {});
    it->push_back(std::move(completion));
    return first;
}

std::vector<CaptureThumbnailCache::Completion> CaptureThumbnailCache::takeWaiters(const QString &key) {
    return m_waiting.take(key);
}

void CaptureThumbnailCache::clear() {
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
    // A render begun under the previous number now fails the comparison in insert().
    ++m_generation;
}
