#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <vector>

class CaptureHistoryManager;

// Asks the store for the thumbnails of the captures on screen, top to bottom,
// once each: a picture that cannot be made is not asked for again, one that
// was evicted later is. Requests are gathered until the event loop is free, so
// a burst of scrolling or typing asks once. Main thread only.
class VaultThumbnailRequests : public QObject {
    Q_OBJECT
public:
    // The captures on screen now, top to bottom, and the size they show at.
    using Visible = std::function<std::vector<const CaptureHistoryRecord *>()>;

    VaultThumbnailRequests(CaptureHistoryManager &history, Visible visible, std::function<int()> size,
                           QObject *parent = nullptr);

    // Starts the thumbnails of the first `count` captures in store order
    // (newest first, as an unfiltered list shows them) at `size`, before
    // any view asks: a window about to open shows them first, and its own
    // requests then join these or find them made.
    static void prefetch(CaptureHistoryManager &history, int size, int count);

    // Asks at the next turn of the event loop.
    void schedule() { m_timer.start(); }
    // Asks now.
    void requestVisible();
    // The store's pictures went stale: everything may be asked for again.
    void forget() { m_asked.clear(); }
    // Thumbnails asked for so far (benchmark, tests).
    int requestCount() const { return m_requests; }

Q_SIGNALS:
    // A requested picture came (or could not be made).
    void arrived(const QUuid &id);

private:
    CaptureHistoryManager &m_history;
    Visible m_visible;
    std::function<int()> m_size;
    QSet<QString> m_asked;  // cache keys
    int m_requests = 0;
    QTimer m_timer;
};
