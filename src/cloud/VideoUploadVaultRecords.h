#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class CaptureHistoryManager;

// The Capture Vault's side of a video upload: every uploaded file has a
// record (one is made when the file has none yet), the service gets the
// record's title, and a finished upload's link lands on the record. Paths
// compare in their clean absolute form, since a record may hold another
// spelling of the same file. Without an open vault all of it does nothing.
class VideoUploadVaultRecords {
public:
    struct Services {
        // The vault, once open (null before).
        std::function<CaptureHistoryManager *()> vault;
        // The title of the latest capture source, if it has one.
        std::function<std::optional<QString>()> latestSourceTitle;
    };

    explicit VideoUploadVaultRecords(Services services) : m_s(std::move(services)) {}

    // Adds a video record for the file unless the vault has one.
    void ensureRecord(const QString &filePath, const QString &resolution, int fps, qint64 duration,
                      const QDateTime &now) const;
    // The record's title, else the file's name.
    QString titleFor(const QString &filePath) const;
    void markUploaded(const QString &filePath, const QString &link) const;

private:
    CaptureHistoryManager *vault() const { return m_s.vault ? m_s.vault() : nullptr; }

    Services m_s;
};
