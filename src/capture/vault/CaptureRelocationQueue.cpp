#include "capture/vault/CaptureRelocationQueue.h"

#include "capture/vault/CaptureFolderSync.h"
#include "capture/vault/CaptureMoveJournal.h"
#include "capture/vault/CaptureMoveRecovery.h"
#include "capture/vault/CaptureRecordList.h"
#include "capture/vault/VaultLayout.h"
#include "support/AppLog.h"
#include "support/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

CaptureRelocationQueue::CaptureRelocationQueue(Context context, QObject *parent)
    : QObject(parent), m_c(std::move(context)) {}

void CaptureRelocationQueue::saveDirectoryChanged(const QString &from, const QString &to, Mode mode) {
    static const char *const names[] = {"move", "copy", "leave"};
    logg(LogArea::history, QStringLiteral("save location changed — mode ") + names[static_cast<int>(mode)]);
    // A change made while files are still moving starts from where that
    // relocation leaves the captures, not from a list it is about to change.
    if (m_running) {
        m_waiting.push_back({from, to, mode});
        return;
    }
    start(from, to, mode);
}

void CaptureRelocationQueue::start(const QString &from, const QString &to, Mode mode) {
    CaptureHistoryRelocation::Plan plan = CaptureHistoryRelocation::plan(m_c.list.records(), from, to, mode);
    if (plan.items.empty()) {
        m_c.invalidateThumbnails();
        m_c.folderSync.request();
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT finished(0, 0); }, Qt::QueuedConnection);
        return;
    }
    // Copies across file systems can take minutes: the file work runs on the
    // sync queue, the records follow here, found by id.
    m_running = true;
    auto items = plan.items;
    m_c.folderSync.relocate(std::move(plan.items), to, plan.mode, std::move(plan.reserved),
                            m_c.layout.moveJournalPath(),
                            [this, items = std::move(items)](const std::vector<CaptureRelocator::Outcome> &outcomes) {
                                finish(items, outcomes);
                            });
}

void CaptureRelocationQueue::finish(const std::vector<CaptureRelocator::Item> &items,
                                    const std::vector<CaptureRelocator::Outcome> &outcomes) {
    const CaptureHistoryRelocation::Applied applied =
        CaptureHistoryRelocation::apply(m_c.list.records(), items, outcomes);
    m_running = false;
    m_c.list.changed(true);
    // The journal goes only once the index naming the new places is on disk.
    m_c.flushIndex();
    QFile::remove(m_c.layout.moveJournalPath());
    m_c.folderSync.request();
    Q_EMIT finished(applied.relocated, applied.failed);
    if (!m_waiting.empty()) {
        const Waiting next = m_waiting.front();
        m_waiting.pop_front();
        start(next.from, next.to, next.mode);
    }
}

std::optional<CaptureRelocationQueue::Unfinished> CaptureRelocationQueue::recoverInterrupted(
    const VaultLayout &layout, std::vector<CaptureHistoryRecord> &records, const std::function<void()> &saveNow) {
    const QString path = layout.moveJournalPath();
    const CaptureMoveJournal::Loaded loaded = CaptureMoveJournal::read(path);
    if (!loaded.present) return std::nullopt;
    if (!loaded.journal) {
        logg(LogArea::history, QStringLiteral("relocation journal unreadable — set aside"));
        AtomicFile::setAside(path);
        return std::nullopt;
    }
    const CaptureMoveRecovery::Outcome outcome = CaptureMoveRecovery::recover(*loaded.journal, records);
    logg(LogArea::history, QStringLiteral("relocation recovered — %1 finished, %2 kept in place, %3 duplicates dropped")
                               .arg(outcome.finished)
                               .arg(outcome.rolledBack)
                               .arg(outcome.duplicatesDropped));
    if (outcome.recordsChanged) saveNow();
    QFile::remove(path);
    // The captures kept at their old place, and those no batch had reached
    // yet, still belong in the new folder: the relocation runs again for
    // them (from the folder its first capture came from; a relocation takes
    // one folder's captures).
    const auto &entries = loaded.journal->entries;
    if (entries.empty() || loaded.journal->folder.isEmpty()) return std::nullopt;
    return Unfinished{QFileInfo(entries.front().source).absolutePath(), loaded.journal->folder,
                      loaded.journal->move ? Mode::move : Mode::copy};
}
