#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// One pending push of a capture's title and description to the service.
struct MetadataSyncJob {
    // Which endpoint; stored by its text.
    enum class Kind { snip, video };

    QUuid id;
    Kind kind = Kind::snip;
    QString uniqueID;  // the service's name of the capture (its link's last path segment)
    QString title;
    QString description;
    int attempts = 0;       // failed sends so far
    QDateTime nextAttempt;  // not sent before this instant

    // "video:<uniqueID>": at most one job per key is pending.
    QString replacementKey() const;

    bool operator==(const MetadataSyncJob &) const = default;
};

QString kindText(MetadataSyncJob::Kind kind);
std::optional<MetadataSyncJob::Kind> kindFromText(const QString &text);

// The job file "pending.json": a compact JSON array of objects with the keys
// id (upper-case UUID), kind, uniqueID, title, description, attempts and
// nextAttempt (seconds since 2001-01-01 UTC). Every key is required.
namespace MetadataSyncFile {

QByteArray encode(const std::vector<MetadataSyncJob> &jobs);

struct Decoded {
    std::vector<MetadataSyncJob> jobs;
    // Elements that could not be read (or the whole file, when it is no
    // array or cut short): the file needs setting aside before it is
    // rewritten.
    int damaged = 0;
    bool wholeFileDamaged = false;
};
// Reads job by job: one bad job costs that job only.
Decoded decode(const QByteArray &bytes);

}  // namespace MetadataSyncFile
