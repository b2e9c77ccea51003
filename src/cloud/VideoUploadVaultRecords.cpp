/*
 * Keeps the vault in step with an upload by scanning its records linearly for the file's path.
 * ensureRecord() runs before markUploaded(), which changes nothing when no record matches. Each
 * call asks for the vault anew, so one opened later is picked up without further setup.
 */
#include "cloud/VideoUploadVaultRecords.h"

#include "capture/vault/CaptureHistoryManager.h"

#include <QDir>
#include <QFileInfo>

namespace {

// "/a/./b/../c.mp4" becomes "/a/c.mp4", and a relative path is taken from the working directory.
// Symbolic links are not resolved, so a link and its target count as two files.
QString standardized(const QString &path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

void VideoUploadVaultRecords::ensureRecord(const QString &filePath, const QString &resolution, int fps, qint64 duration,
                                           const QDateTime &now) const {
    CaptureHistoryManager *history = vault();
    if (!history) return;
    const QString wanted = standardized(filePath);
    for (const CaptureHistoryRecord &record : history->records()) {
        if (standardized(record.filePath) == wanted) return;
    }
    CaptureHistoryRecord record;
    record.id = QUuid::createUuid();
    record.kind = CaptureHistoryKind::video;
    record.createdAt = now;
    record.filePath = filePath;
    // An unset callback, no title and an empty title all end in the file name, with titleIsAuto
    // false.
    const std::optional<QString> sourceTitle = m_s.latestSourceTitle ? m_s.latestSourceTitle() : std::nullopt;
    if (sourceTitle && !sourceTitle->isEmpty()) {
        record.title = *sourceTitle;
        record.titleIsAuto = true;
    } else {
        record.title = QFileInfo(filePath).fileName();
        record.titleIsAuto = false;
    }
    record.duration = duration;
    record.resolution = resolution;
    record.fps = fps;
    history->insert(std::move(record));
}

QString VideoUploadVaultRecords::titleFor(const QString &filePath) const {
    if (CaptureHistoryManager *history = vault()) {
        for (const CaptureHistoryRecord &record : history->records()) {
            if (record.filePath == filePath) return record.title;
        }
    }
    return QFileInfo(filePath).fileName();
}

void VideoUploadVaultRecords::markUploaded(const QString &filePath, const QString &link) const {
    CaptureHistoryManager *history = vault();
    if (!history) return;
    // The record the upload made sure of, in whatever form it stores the path.
    const QString wanted = standardized(filePath);
    for (const CaptureHistoryRecord &record : history->records()) {
        if (standardized(record.filePath) == wanted) {
            // Only the first matching record gets the link.
            history->markUploaded(record.id, link);
            return;
        }
    }
}
