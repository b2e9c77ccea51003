/*
 * Each redaction id has at most one finished patch in m_patches and one render under way in
 * m_pending. A render passes from schedule() through the scheduler's delay to m_queue, where the
 * patch maker runs, and returns to handBack() as a queued call, so the background thread touches
 * neither map. The Job shared by m_pending and the closures carries the cancel flag along that
 * path. Results are judged by comparing their key with the annotation in m_annotations, so
 * refresh() and prepareForExport() store the new list before anything else.
 */
#include "editor/model/RedactionStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>

RedactionStore::RedactionStore(QObject *parent)
    : QObject(parent),
      m_scheduler([this](std::chrono::milliseconds delay, std::function<void()> fire) {
          // With the store as context object, the timer's call is dropped if the store is
          // destroyed first.
          QTimer::singleShot(delay, this, std::move(fire));
      }),
      m_maker(&RedactionPatches::make) {}

RedactionStore::~RedactionStore() {
    // Renders already queued still run while the queue winds down; cancelled,
    // they skip their work or drop their result.
    for (const auto &job : std::as_const(m_pending)) job->cancelled = true;
}

QList<RedactionStore::Request> RedactionStore::requests(const QList<Annotation> &annotations) {
    QList<Request> out;
    for (const Annotation &a : annotations) {
        if (!RedactionPatches::isRedaction(a)) continue;
        const auto key = RedactionPatches::key(a);
        // An annotation without a key yields no request, so refresh() treats it like a deleted one
        // and drops its patch and render.
        if (!key) continue;
        out.append(Request{a.id, a.kind, a.boundingRect(), a.style.blurStrength, *key});
    }
    return out;
}

std::optional<RedactionKey> RedactionStore::currentKey(const QUuid &id) const {
    for (const Annotation &a : m_annotations) {
        if (a.id != id) continue;
        if (!AnnotationKinds::isRedaction(a.kind)) return std::nullopt;
        return RedactionPatches::key(a);
    }
    return std::nullopt;
}

// The closures hold the Job too, so it outlives its entry here and they can still read the flag.
void RedactionStore::cancel(const QUuid &id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    (*it)->cancelled = true;
    m_pending.erase(it);
}

void RedactionStore::refresh(const QList<Annotation> &annotations, const QImage &image, const QSizeF &imageSize) {
    m_annotations = annotations;
    const QList<Request> wanted = requests(annotations);
    QSet<QUuid> ids;
    for (const Request &r : wanted) ids.insert(r.id);

    // keys() returns a copy, which lets cancel() erase from m_pending during the loop.
    for (const QUuid &id : m_pending.keys()) {
        if (!ids.contains(id)) cancel(id);
    }
    bool changed = false;
    for (auto it = m_patches.begin(); it != m_patches.end();) {
        if (ids.contains(it.key())) {
            ++it;
        } else {
            it = m_patches.erase(it);
            changed = true;
        }
    }

    if (!image.isNull()) {
        for (const Request &r : wanted) {
            const auto patch = m_patches.constFind(r.id);
            if (patch != m_patches.cend() && patch->key == r.key) continue;
            // The canvas shows no patch for it until the new one arrives.
            if (patch != m_patches.cend()) {
                m_patches.remove(r.id);
                changed = true;
            }
            // A redaction still without a patch gets here on each refresh, even with an unchanged
            // key, and its delay starts again.
            schedule(r, image, imageSize);
        }
    }
    if (changed) Q_EMIT patchesChanged();
}

void RedactionStore::schedule(const Request &r, const QImage &image, const QSizeF &imageSize) {
    cancel(r.id);
    auto job = std::make_shared<Job>();
    m_pending.insert(r.id, job);

    // The scheduler can be replaced and may hold the closure longer than the store lives, hence
    // the guarded pointer.
    QPointer<RedactionStore> self(this);
    m_scheduler(kDebounce, [self, job, r, image, imageSize] {
        if (!self || job->cancelled) return;
        RedactionStore *store = self.data();
        // Copied before the job leaves the main thread, so a later setPatchMaker() cannot change
        // it under a running render.
        const PatchMaker maker = store->m_maker;
        store->m_queue.async([store, maker, job, r, image, imageSize] {
            if (job->cancelled) return;
            std::optional<RedactionPatch> patch = maker(image, imageSize, r.kind, r.rect, r.strength, r.key);
            if (job->cancelled) return;
            // The store waits for this queue before it goes away, so it is
            // still there to receive the call.
            QMetaObject::invokeMethod(
                store,
                [store, job, r, patch = std::move(patch)]() mutable {
                    store->handBack(job, r.id, r.key, std::move(patch));
                },
                Qt::QueuedConnection);
        });
    });
}

void RedactionStore::handBack(const std::shared_ptr<Job> &job, const QUuid &id, const RedactionKey &key,
                              std::optional<RedactionPatch> patch) {
    // Only this render's own entry: a newer render of the same annotation
    // stays pending, and cancellable.
    const auto it = m_pending.find(id);
    if (it != m_pending.end() && *it == job) m_pending.erase(it);
    // The key decides here, not the cancel flag: a result posted just before its job was cancelled
    // is still used if the annotation matches it. An annotation that is gone has no key and so
    // never matches.
    if (!patch || currentKey(id) != key) return;
    m_patches.insert(id, std::move(*patch));
    Q_EMIT patchesChanged();
}

RedactionStore::Patches RedactionStore::completed(const QList<Annotation> &annotations, const QImage &image,
                                                  const QSizeF &imageSize, Patches current, const PatchMaker &maker) {
    if (image.isNull()) return current;
    for (const Request &r : requests(annotations)) {
        const auto patch = current.constFind(r.id);
        if (patch != current.cend() && patch->key == r.key) continue;
        std::optional<RedactionPatch> made = maker(image, imageSize, r.kind, r.rect, r.strength, r.key);
        if (made) {
            current.insert(r.id, std::move(*made));
        } else {
            current.remove(r.id);
        }
    }
    // Patches of ids that are not in `annotations` are still in the result.
    return current;
}

void RedactionStore::adopt(const Patches &made) {
    bool changed = false;
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        if (currentKey(it.key()) != it->key) continue;
        const auto had = m_patches.constFind(it.key());
        if (had != m_patches.cend() && had->key == it->key) continue;
        cancel(it.key());
        m_patches.insert(it.key(), *it);
        changed = true;
    }
    if (changed) Q_EMIT patchesChanged();
}

void RedactionStore::prepareForExport(const QList<Annotation> &annotations, const QImage &image,
                                      const QSizeF &imageSize) {
    m_annotations = annotations;
    const QList<Request> wanted = requests(annotations);
    if (wanted.isEmpty() || image.isNull()) return;
    // Works on a copy, so m_patches still holds the old state for the comparison below.
    Patches next = completed(annotations, image, imageSize, m_patches, m_maker);
    bool changed = false;
    for (const Request &r : wanted) {
        const auto before = m_patches.constFind(r.id);
        const bool had = before != m_patches.cend();
        if (had && before->key == r.key) continue;
        cancel(r.id);
        // A stale patch counts as a change even if its new render failed, since completed()
        // removed it; a missing one counts only if it was made.
        if (had || next.contains(r.id)) changed = true;
    }
    if (!changed) return;
    m_patches = std::move(next);
    Q_EMIT patchesChanged();
}

void RedactionStore::waitForRenders() {
    // Draining first ensures the finished renders have posted their handBack() calls; the next
    // line then delivers them without an event loop.
    m_queue.drain();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
