// Record operations of CaptureHistoryManager: upload links, names, deleting,
// clearing, sizes, trimming and relocation after a save-folder change.
#include "capture/vault/CaptureHistoryManager.h"

#include "support/AppLog.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

bool hasNameToPush(const CaptureHistoryRecord &record) {
    const QString trimmed = record.title.trimmed();
    return !record.hasGenericTitle() && !trimmed.isEmpty();
}

// True when both texts name one folder (after symbolic links, when both exist).
bool sameFolder(const QString &a, const QString &b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    if (!canonicalA.isEmpty() && !canonicalB.isEmpty()) return canonicalA == canonicalB;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

}  // namespace

void CaptureHistoryManager::pushMetadataIfNamed(const QUuid &id) {
    const std::optional<CaptureHistoryRecord> current = record(id);
    if (current && hasNameToPush(*current) && m_syncMetadata) m_syncMetadata(*current);
}

void CaptureHistoryManager::markUploaded(const QString &filePath, const QString &remoteURL) {
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.filePath == filePath; });
    if (it == m_records.end()) return;
    it->remoteURL = remoteURL;
    const QUuid id = it->id;
    Q_EMIT recordsChanged();
    save();
    pushMetadataIfNamed(id);
}

void CaptureHistoryManager::markUploaded(const QUuid &recordID, const QString &remoteURL) {
    auto it = find(recordID);
    if (it == m_records.end()) return;
    it->remoteURL = remoteURL;
    Q_EMIT recordsChanged();
    save();
    pushMetadataIfNamed(recordID);
}

void CaptureHistoryManager::updateDetails(const QUuid &recordID, const QString &title,
                                          const std::optional<QString> &caption) {
    auto it = find(recordID);
    if (it == m_records.end()) return;
    const QString newTitle = title.trimmed();
    if (!newTitle.isEmpty()) {
        it->title = newTitle;
        it->titleIsAuto = false;
    }
    if (caption) {
        const QString newCaption = caption->trimmed();
        it->caption = newCaption.isEmpty() ? std::nullopt : std::optional<QString>(newCaption);
        it->captionIsAuto = false;
    }
    const CaptureHistoryRecord updated = *it;
    Q_EMIT recordsChanged();
    save();
    if (m_syncMetadata) m_syncMetadata(updated);
}

void CaptureHistoryManager::sendTrashFailureNotice(int count) {
    if (!m_notifier) return;
    const QString body = QString::number(count) + (count == 1 ? " capture" : " captures") +
                         " stayed in the Vault. Check the file permissions and try again.";
    m_notifier->send(QStringLiteral("Couldn't Move to Trash"), body, m_settings.notificationSoundsEnabled(), true);
}

bool CaptureHistoryManager::deleteRecord(const CaptureHistoryRecord &record) {
    // The caller's copy may be stale: the file may have been relocated, or
    // the record replaced by a newer one of the same file or removed. Only
    // the vault's current record says which file is this capture's; a record
    // that is no longer listed owns no file here, so nothing is touched.
    const auto it = find(record.id);
    if (it == m_records.end()) return true;
    const CaptureHistoryRecord current = *it;
    if (!moveBackingFileToTrash(current)) {
        sendTrashFailureNotice(1);
        return false;
    }
    std::erase_if(m_records, [&](const auto &r) { return r.id == current.id; });
    deleteSidecars(current);
    Q_EMIT thumbnailsInvalidated();
    Q_EMIT recordsChanged();
    save();
    return true;
}

int CaptureHistoryManager::clear() {
    std::vector<CaptureHistoryRecord> stayed;
    for (const CaptureHistoryRecord &r : m_records) {
        if (moveBackingFileToTrash(r)) {
            deleteSidecars(r);
        } else {
            stayed.push_back(r);
        }
    }
    setRecords(std::move(stayed));
    Q_EMIT thumbnailsInvalidated();
    Q_EMIT recordsChanged();
    save();
    const int count = static_cast<int>(m_records.size());
    if (count > 0) sendTrashFailureNotice(count);
    return count;
}

std::optional<QString> CaptureHistoryManager::fileSizeString(const CaptureHistoryRecord &record) const {
    const QFileInfo info(record.filePath);
    if (!info.exists()) return std::nullopt;
    // Decimal units, as file sizes are shown elsewhere on the desktop.
    return QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat);
}

int64_t CaptureHistoryManager::totalDiskUsageBytes() const {
    int64_t total = 0;
    for (const CaptureHistoryRecord &r : m_records) {
        const QFileInfo info(r.filePath);
        if (info.exists()) total += info.size();
    }
    return total;
}

void CaptureHistoryManager::applyTrim(const QUuid &recordID, int64_t newDuration) {
    auto it = find(recordID);
    if (it == m_records.end()) return;
    it->duration = newDuration;
    Q_EMIT thumbnailsInvalidated();
    Q_EMIT recordsChanged();
    save();
}

// ---------------------------------------------------------------------------
// Relocation

std::vector<CaptureHistoryRecord> CaptureHistoryManager::capturesLiving(const QString &folder) const {
    const QString wanted = QDir::cleanPath(folder);
    std::vector<CaptureHistoryRecord> living;
    for (const CaptureHistoryRecord &r : m_records) {
        if (QDir::cleanPath(QFileInfo(r.filePath).absolutePath()) == wanted) living.push_back(r);
    }
    return living;
}

void CaptureHistoryManager::saveDirectoryChanged(const QString &from, const QString &to, RelocateMode mode) {
    static const char *const names[] = {"move", "copy", "leave"};
    logg(LogArea::history, QStringLiteral("save location changed — mode ") + names[static_cast<int>(mode)]);
    // Choosing the folder that is already the save folder relocates
    // nothing; otherwise every capture there would be renamed ("name 2")
    // or duplicated in place.
    if (mode != RelocateMode::leave && !sameFolder(from, to)) {
        QSet<QString> knownPaths;
        for (const CaptureHistoryRecord &r : m_records) knownPaths.insert(r.filePath);
        bool changed = false;
        for (const CaptureHistoryRecord &r : capturesLiving(from)) {
            const QFileInfo source(r.filePath);
            const QString base = source.completeBaseName();
            const QString suffix = source.suffix().isEmpty() ? QString() : "." + source.suffix();
            // Never over an existing file, nor onto a path another record names.
            QString destination = QDir(to).filePath(source.fileName());
            for (int n = 2; QFileInfo::exists(destination) || knownPaths.contains(destination); ++n) {
                destination = QDir(to).filePath(base + " " + QString::number(n) + suffix);
            }
            // QFile refuses to replace an existing target in both cases.
            QFile file(r.filePath);
            const bool ok = mode == RelocateMode::move ? file.rename(destination) : file.copy(destination);
            if (!ok) {
                logg(LogArea::history, "relocate failed — " + safeLogDescription("QFileDevice", file.error()));
                continue;
            }
            auto it = find(r.id);
            if (it != m_records.end()) {
                knownPaths.insert(destination);
                it->filePath = destination;
                changed = true;
            }
        }
        if (changed) Q_EMIT recordsChanged();
        save();
    }
    Q_EMIT thumbnailsInvalidated();
    if (m_syncFolders) m_syncFolders();
}
