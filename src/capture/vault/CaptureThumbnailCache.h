#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <vector>

// Thumbnails of vault captures in memory, keyed "<ID>-<size>", bounded by
// bytes (least recently used go first): nothing on Linux evicts a cache
// under memory pressure, so an unbounded one would grow with every record
// scrolled past.
//
// The cache also tracks renders in flight, so one key is rendered once
// however many views ask, and a generation that clear() advances: a render
// that started before the files changed (an edit, a relocation) must not
// fill the emptied cache with a stale picture. Main thread only.
class CaptureThumbnailCache {
public:
    using Completion = std::function<void(std::optional<QImage>)>;

    static constexpr int64_t kDefaultByteLimit = 96 * 1024 * 1024;

    explicit CaptureThumbnailCache(int64_t byteLimit = kDefaultByteLimit);

    static QString key(const QUuid &id, int maxPixelSize);

    // A cached thumbnail, which becomes the most recently used.
    std::optional<QImage> find(const QString &key);
    // Stores `image` when it was rendered in the current generation and
    // fits the bound at all; returns whether it was stored.
    bool insert(const QString &key, const QImage &image, uint64_t generation);

    // Adds a caller waiting for `key`. True when no render of it is in
    // flight, so the caller must start one (for the current generation).
    bool wait(const QString &key, Completion completion);
    // The callers waiting for `key`; the key is no longer in flight.
    std::vector<Completion> takeWaiters(const QString &key);
    // Keys with callers waiting.
    QStringList waitingKeys() const { return m_waiting.keys(); }
    // Whether a render of `key` is in flight.
    bool isInFlight(const QString &key) const { return m_waiting.contains(key); }

    // Empties the cache and starts a new generation. Renders in flight
    // stay in flight (their callers still get an answer).
    void clear();
    uint64_t generation() const { return m_generation; }

    int64_t bytes() const { return m_bytes; }
    int64_t byteLimit() const { return m_byteLimit; }
    int count() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        QString key;
        QImage image;
        int64_t bytes = 0;
    };
    void evictToFit(int64_t incoming);

    int64_t m_byteLimit;
    int64_t m_bytes = 0;
    uint64_t m_generation = 0;
    std::list<Entry> m_entries;  // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    QHash<QString, std::vector<Completion>> m_waiting;
};
