/*
 * Holds the upload list in memory and mirrors it as one JSON text in the settings. Changes to
 * m_entries go through save(), which stores the list and then notifies the owner, except in
 * takeInterrupted(), which calls write() directly. write() compares the newly encoded text with
 * m_stored, so both must stay in step with what the settings hold.
 */
#include "cloud/FailedVideoUploadList.h"

#include "support/SettingsWriteBehind.h"

FailedVideoUploadList::FailedVideoUploadList(QSettings &store, std::function<void()> changed)
    : m_store(store), m_changed(std::move(changed)) {
    const QVariant stored = m_store.value(QLatin1String(kKey));
    // With any other type m_stored stays unset, so the first write() stores the list without
    // comparing.
    if (stored.typeId() == QMetaType::QString) {
        m_entries = FailedVideoUpload::decodeList(stored.toString());
        m_stored = stored.toString();
    }
    // New entries go to the front, so the oldest are cut. m_stored still has the uncut text, so
    // the next write() sees a difference.
    if (m_entries.size() > size_t(kMaxEntries)) m_entries.resize(kMaxEntries);
}

// Call this before the current run records an upload in progress, since that entry would be
// unflagged too. The returned copies already carry the cleared flag and the new message, and keep
// their progress.
std::vector<FailedVideoUpload> FailedVideoUploadList::takeInterrupted(const QString &message) {
    std::vector<FailedVideoUpload> interrupted;
    for (FailedVideoUpload &entry : m_entries) {
        if (!entry.inProgress) continue;
        entry.inProgress = false;
        entry.errorMessage = message;
        interrupted.push_back(entry);
    }
    if (!interrupted.empty()) write();
    return interrupted;
}

void FailedVideoUploadList::record(FailedVideoUpload entry) {
    std::erase_if(m_entries, [&](const FailedVideoUpload &old) { return old.filePath == entry.filePath; });
    // The move has to follow the erase, whose predicate still reads entry.filePath.
    m_entries.insert(m_entries.begin(), std::move(entry));
    if (m_entries.size() > size_t(kMaxEntries)) m_entries.resize(kMaxEntries);
    save();
}

void FailedVideoUploadList::remove(const QString &filePath) {
    std::erase_if(m_entries, [&](const FailedVideoUpload &entry) { return entry.filePath == filePath; });
    save();
}

// An unlisted file and a listed one without progress both give nullopt.
std::optional<double> FailedVideoUploadList::progressOf(const QString &filePath) const {
    std::optional<double> known;
    for (const FailedVideoUpload &entry : m_entries)
        if (entry.filePath == filePath) known = entry.progress;
    return known;
}

void FailedVideoUploadList::noteProgress(const QString &filePath, double fraction) {
    for (FailedVideoUpload &entry : m_entries) {
        // A late report for an entry no longer in progress changes nothing.
        if (entry.filePath != filePath || !entry.inProgress) continue;
        // Stored when the whole percent moves: at most a hundred changes an
        // upload, and those made during one write share the next.
        const bool moved =
            !entry.progress || FailedVideoUpload::percent(*entry.progress) != FailedVideoUpload::percent(fraction);
        // The exact fraction is kept even when nothing is stored: from 0.412 to 0.414 both round
        // to 41, and 0.416 gives 42 and saves.
        entry.progress = fraction;
        if (moved) save();
        return;
    }
}

void FailedVideoUploadList::write() {
    QString encoded = FailedVideoUpload::encodeList(m_entries);
    if (m_stored && *m_stored == encoded) return;
    m_store.setValue(QLatin1String(kKey), encoded);
    m_stored = std::move(encoded);
    // On a worker when the store has a write-behind (the application's
    // settings); synced here otherwise.
    SettingsWriteBehind::save(m_store);
}

void FailedVideoUploadList::save() {
    write();
    // Runs even if write() skipped an unchanged text, as when remove() matches no entry.
    if (m_changed) m_changed();
}

QString FailedVideoUploadList::interruptionNotice(const std::vector<FailedVideoUpload> &interrupted) {
    if (interrupted.empty()) return QString();
    const FailedVideoUpload &first = interrupted.front();
    if (interrupted.size() > 1)
        return QStringLiteral("%1 video uploads were cut off. Resume them from Capture Vault.").arg(interrupted.size());
    if (first.progress)
        return QStringLiteral("“%1” stopped at %2%. Resume it from Capture Vault.")
            .arg(first.fileName)
            .arg(FailedVideoUpload::percent(*first.progress));
    return QStringLiteral("“%1” stopped before it finished. Resume it from Capture Vault.").arg(first.fileName);
}
