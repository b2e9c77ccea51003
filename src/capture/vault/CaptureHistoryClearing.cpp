/*
 * Moves the files of a batch of records to the Trash one at a time on a serial queue and reports
 * back through the event loop of a context object. The worker loop turns each file's outcome into
 * either a removed id or a failure. A shared cancel flag ties the worker, the calls it queues and
 * the destructor together. Once a run is accepted, further starts are turned down until the
 * closing call on the context's thread clears the running flag.
 */
#include "capture/vault/CaptureHistoryClearing.h"

#include "capture/vault/VaultFileScope.h"
#include "platform/desktop/TrashMover.h"
#include "support/AppLog.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

CaptureHistoryClearing::TrashOutcome CaptureHistoryClearing::trashFile(const QString &path, const VaultLayout &layout,
                                                                       const QString &saveFolder) {
    using Kind = TrashOutcome::Kind;
    // A file outside the vault's folders and the save folder (say a video
    // the user uploaded from their own folder) was never the vault's to
    // throw away: its record may go, the file itself is not touched.
    switch (VaultFileScope::checkTrash(path, layout, saveFolder)) {
        case VaultFileScope::TrashCheck::missing:
            return {Kind::gone};
        case VaultFileScope::TrashCheck::refused:
            logg(LogArea::history, QStringLiteral("record removed, file left in place — not a regular file inside "
                                                  "the vault or the save folder"));
            return {Kind::leftInPlace};
        case VaultFileScope::TrashCheck::allowed:
            break;
    }
    const TrashMover::Result result = TrashMover::moveToTrash(path);
    if (result.ok) return {Kind::trashed};
    logg(LogArea::history, "move to Trash failed — " + safeLogDescription(result.errorDomain, result.errorCode));
    // The permission flag is filled in only here, so it stays false for outcomes that let the
    // record go.
    return {Kind::failed, result.permissionDenied()};
}

CaptureHistoryClearing::~CaptureHistoryClearing() {
    // The flag has to be set before the drain, or the drain would wait for the whole remaining
    // list instead of the file in hand. The drain itself is needed because the worker uses `this`
    // and a pointer to the layout.
    m_cancel->store(true);
    m_queue.drain();
}

bool CaptureHistoryClearing::start(Job job, QObject *context) {
    if (m_running) return false;
    m_running = true;
    QPointer<QObject> guard(context);
    // A shared copy, because calls already queued on the context may read the flag after this
    // object is gone.
    auto cancel = m_cancel;
    const VaultLayout *layout = &m_layout;
    // Each hop back checks `cancel` first: once the owner is being destroyed
    // nothing of it may run.
    auto onMain = [guard, cancel](std::function<void()> fn) {
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            [cancel, fn = std::move(fn)] {
                if (!cancel->load()) fn();
            },
            Qt::QueuedConnection);
    };
    m_queue.async([this, job = std::move(job), layout, cancel, onMain] {
        QElapsedTimer started;
        started.start();
        QElapsedTimer sinceReport;
        sinceReport.start();
        QSet<QUuid> removed;
        QList<Failure> failures;
        const int total = int(job.records.size());
        for (int i = 0; i < total; ++i) {
            if (cancel->load()) return;
            const CaptureHistoryRecord &record = job.records[size_t(i)];
            const TrashOutcome outcome = trashFile(record.filePath, *layout, job.saveFolder);
            if (outcome.recordGoes()) {
                if (job.removed) job.removed(record);
                removed.insert(record.id);
            } else {
                failures.append({record.filePath, outcome.permissionDenied});
            }
            // Progress is throttled to about one report per 100 ms, so a short run may give none
            // and the last file may go unreported; `finished` marks the end.
            if (sinceReport.elapsed() >= 100 && job.progress) {
                sinceReport.restart();
                onMain([progress = job.progress, done = i + 1, total] { progress(done, total); });
            }
        }
        logg(LogArea::history, QStringLiteral("vault cleared — %1 of %2 removed in %3ms")
                                   .arg(removed.size())
                                   .arg(total)
                                   .arg(double(started.elapsed()), 0, 'f', 0));
        onMain([this, finished = job.finished, removed, failures] {
            // Cleared on the context's thread rather than the worker's, and before the callback,
            // so `finished` may itself start the next clearing.
            m_running = false;
            if (finished) finished(removed, failures);
        });
    });
    return true;
}
