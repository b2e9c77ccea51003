#pragma once

#include "cloud/TusTypes.h"

#include <QString>

#include <optional>

class QSettings;

// The resume point of every file whose transfer has started, as one JSON
// text under "directUploadResumePoints" in the settings file: an object from
// the file's path to {"uploadURL", "videoGuid", "claimToken", "totalBytes"}.
// A value that is not such an object, or an entry that does not decode,
// counts as no point. Every write is on disk before it returns, so a
// transfer killed mid-chunk resumes on the next run.
//
// Belongs to the settings' thread (the main thread).
class ResumePointStore {
public:
    static constexpr const char *kKey = "directUploadResumePoints";

    explicit ResumePointStore(QSettings &store) : m_store(store) {}

    std::optional<TusResumePoint> point(const QString &path) const;
    void setPoint(const QString &path, const TusResumePoint &point);
    // Removes the entry (after a successful upload, or when the file was
    // replaced by a trimmed copy).
    void clear(const QString &path);

private:
    QSettings &m_store;
};
