#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/RedactionPatch.h"

#include "support/SerialQueue.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The redaction patches of one document: for every blur and pixelate
// annotation the filtered pixels of its area, rendered from the unannotated
// image on a serial background queue and handed back to the main thread.
//
// Every change of the annotations calls refresh(), which drops the patches
// of annotations that are gone and schedules a render, 70 ms later, for each
// redaction whose key changed; a change within those 70 ms cancels the
// scheduled render and schedules another, so a drag renders about once per
// pause. A render's result is kept only while it still matches its
// annotation. prepareForExport() renders whatever is missing at once.
// Used on the main thread only.
class RedactionStore : public QObject {
    Q_OBJECT

public:
    using Patches = QHash<QUuid, RedactionPatch>;
    // Runs `fire` on the main thread after `delay`. Tests put a clock of their own here.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;
    // Makes one patch (RedactionPatches::make unless a test replaces it).
    using PatchMaker =
        std::function<std::optional<RedactionPatch>(const QImage &source, const QSizeF &imageSize, AnnotationKind kind,
                                                    const QRectF &rect, double strength, const RedactionKey &key)>;

    static constexpr std::chrono::milliseconds kDebounce{70};
    static constexpr const char *kQueueLabel = "com.dervan.quibra.editor.redaction";

    explicit RedactionStore(QObject *parent = nullptr);
    ~RedactionStore() override;

    const Patches &patches() const { return m_patches; }
    bool isPending(const QUuid &id) const { return m_pending.contains(id); }
    qsizetype pendingCount() const { return m_pending.size(); }

    // Brings patches and scheduled renders in line with `annotations`.
    // Returns at once.
    void refresh(const QList<Annotation> &annotations, const QImage &image, const QSizeF &imageSize);

    // Renders every missing or stale patch now, on the calling thread, and
    // publishes them together.
    void prepareForExport(const QList<Annotation> &annotations, const QImage &image, const QSizeF &imageSize);

    // `current` brought up to date for `annotations` with `maker`: every
    // missing or stale patch rendered, a stale one that cannot be rendered
    // dropped. Touches no store: any thread may call it, with values.
    static Patches completed(const QList<Annotation> &annotations, const QImage &image, const QSizeF &imageSize,
                             Patches current, const PatchMaker &maker);
    // Publishes patches rendered elsewhere (an export's, on a worker): each
    // one its annotation still matches replaces what the store has, and its
    // scheduled render is dropped.
    void adopt(const Patches &made);
    const PatchMaker &patchMaker() const { return m_maker; }

    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    void setPatchMaker(PatchMaker maker) { m_maker = std::move(maker); }

    // Waits for the renders already on the queue and applies their results.
    // Renders still waiting for their delay are not started.
    void waitForRenders();
    // Waits for the renders already on the queue only; their results reach
    // the main thread later, through its event loop.
    void drainQueue() { m_queue.drain(); }

Q_SIGNALS:
    void patchesChanged();

private:
    struct Job {
        std::atomic<bool> cancelled{false};
    };
    struct Request {
        QUuid id;
        AnnotationKind kind;
        QRectF rect;
        double strength;
        RedactionKey key;
    };

    void schedule(const Request &request, const QImage &image, const QSizeF &imageSize);
    void handBack(const std::shared_ptr<Job> &job, const QUuid &id, const RedactionKey &key,
                  std::optional<RedactionPatch> patch);
    void cancel(const QUuid &id);
    std::optional<RedactionKey> currentKey(const QUuid &id) const;
    static QList<Request> requests(const QList<Annotation> &annotations);

    Patches m_patches;
    QHash<QUuid, std::shared_ptr<Job>> m_pending;
    // The annotations of the last refresh: every change of the document's
    // annotations goes through refresh(), so these are the current ones.
    QList<Annotation> m_annotations;
    Scheduler m_scheduler;
    PatchMaker m_maker;
    // Last, so it is destroyed (and waits for its jobs) first.
    SerialQueue m_queue{QString::fromLatin1(kQueueLabel)};
};
