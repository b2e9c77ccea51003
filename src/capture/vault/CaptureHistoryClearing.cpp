#include "capture/vault/CaptureHistoryClearing.h"

#include "capture/vault/VaultFileScope.h"
#include "platform/desktop/TrashMover.h"
#include "support/AppLog.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

bool CaptureHistoryClearing::trashFile(const QString &path, const VaultLayout &layout, const QString &saveFolder) {
    // Only a regular file inside the vault's folders or the current save
    // folder (judged on its real path) is ever trashed; a record naming
    // anything else leaves it alone and stays.
    switch (VaultFileScope::checkTrash(path, layout, saveFolder)) {
        case VaultFileScope::TrashCheck::missing:
            return true;
        case VaultFileScope::TrashCheck::refused:
            logg(LogArea::history,
                 QStringLiteral("move to Trash refused — not a regular file inside the vault or the save folder"));
            return false;
        case VaultFileScope::TrashCheck::allowed:
            break;
    }
    const TrashMover::Result result = TrashMover::moveToTrash(path);
    if (result.ok) return true;
    logg(LogArea::history, "move to Trash failed — " + safeLogDescription(result.errorDomain, result.errorCode));
    return false;
}

CaptureHistoryClearing::~CaptureHistoryClearing() {
    m_cancel->store(true);
    m_queue.drain();
}

bool CaptureHistoryClearing::start(Job job, QObject *context) {
    if (m_running) return false;
    m_running = true;
    QPointer<QObject> guard(context);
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
        QSet<QUuid> trashed;
        const int total = int(job.records.size());
        for (int i = 0; i < total; ++i) {
            if (cancel->load()) return;
            const CaptureHistoryRecord &record = job.records[size_t(i)];
            if (trashFile(record.filePath, *layout, job.saveFolder)) {
                if (job.removed) job.removed(record);
                trashed.insert(record.id);
            }
            if (sinceReport.elapsed() >= 100 && job.progress) {
                sinceReport.restart();
                onMain([progress = job.progress, done = i + 1, total] { progress(done, total); });
            }
        }
        logg(LogArea::history, QStringLiteral("vault cleared — %1 of %2 moved to Trash in %3ms")
                                   .arg(trashed.size())
                                   .arg(total)
                                   .arg(double(started.elapsed()), 0, 'f', 0));
        onMain([this, finished = job.finished, trashed] {
            m_running = false;
            if (finished) finished(trashed);
        });
    });
    return true;
}
