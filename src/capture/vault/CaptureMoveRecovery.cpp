#include "capture/vault/CaptureMoveRecovery.h"

#include "capture/vault/CaptureAdoption.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace CaptureMoveRecovery {

namespace {

// A regular file at the path (not followed through a symlink).
std::optional<struct stat> regularFile(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st;
}

// A copy keeps its original's size and modification time.
bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

Outcome recover(const CaptureMoveJournal::Journal &journal, std::vector<CaptureHistoryRecord> &records) {
    using CaptureMoveJournal::State;
    Outcome outcome;
    QHash<QUuid, size_t> position;
    for (size_t i = 0; i < records.size(); ++i) position.insert(records[i].id, i);
    // Paths now taken by a journalled capture, with the record that keeps each.
    QHash<QString, QUuid> taken;

    for (const CaptureMoveJournal::Entry &entry : journal.entries) {
        // Only a record still naming one of the two places follows, and only
        // then is anything removed: one changed since (a new edit, another
        // relocation) knows better, and a file no record names is left be.
        const auto found = position.constFind(entry.id);
        if (found == position.constEnd()) continue;
        CaptureHistoryRecord &record = records[*found];
        const QString current = CaptureAdoption::comparablePath(record.filePath);
        if (current != CaptureAdoption::comparablePath(entry.source) &&
            current != CaptureAdoption::comparablePath(entry.destination))
            continue;

        const auto source = regularFile(entry.source);
        const auto destination = regularFile(entry.destination);
        // A failed entry never placed anything: a file under its name is
        // someone else's. A planned one may have been cut anywhere: the
        // file at the name is ours when the original is gone (a rename) or
        // is the copy's original.
        bool placed = false;
        if (destination && entry.state == State::done) placed = true;
        if (destination && entry.state == State::planned) placed = !source || sameFile(*source, *destination);
        if (!placed && !source) continue;  // neither place holds it: nothing to point at

        if (placed && journal.move && source && sameFile(*source, *destination)) {
            if (::unlink(QFile::encodeName(entry.source).constData()) == 0) ++outcome.originalsRemoved;
        }
        const QString where = placed ? entry.destination : entry.source;
        placed ? ++outcome.finished : ++outcome.rolledBack;
        if (record.filePath != where) {
            record.filePath = where;
            outcome.recordsChanged = true;
        }
        taken.insert(CaptureAdoption::comparablePath(where), record.id);
    }

    const auto before = records.size();
    std::erase_if(records, [&](const CaptureHistoryRecord &r) {
        const auto keeper = taken.constFind(CaptureAdoption::comparablePath(r.filePath));
        return keeper != taken.constEnd() && *keeper != r.id;
    });
    outcome.duplicatesDropped = int(before - records.size());
    if (outcome.duplicatesDropped > 0) outcome.recordsChanged = true;
    return outcome;
}

}  // namespace CaptureMoveRecovery
