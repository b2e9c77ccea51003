#pragma once

#include "cloud/FailedVideoUpload.h"

#include <QSettings>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The video uploads that failed or were paused, newest first and at most
// twelve, kept in the settings file under "failedVideoUploads" so the vault
// can offer a retry. A running upload is listed too (flagged in progress),
// so that one cut off by a crash is still there to resume at the next start.
// A change of which uploads are listed is on disk when the call returns (a
// crash right after still finds it); a running upload's progress is stored
// at once and its file written behind, on a worker (SettingsWriteBehind), so
// an upload's hundred progress steps never wait for the disk. A write that
// would store the same text again is skipped. Main thread only.
class FailedVideoUploadList {
public:
    static constexpr const char *kKey = "failedVideoUploads";
    static constexpr int kMaxEntries = 12;

    // Reads the stored list; `changed` runs after every later write.
    FailedVideoUploadList(QSettings &store, std::function<void()> changed);

    const std::vector<FailedVideoUpload> &entries() const { return m_entries; }

    // The entries a previous run left flagged in progress: it ended without
    // settling them. They stay listed, unflagged, with `message` as their
    // error, and the list is stored again (without `changed`: this runs at start).
    std::vector<FailedVideoUpload> takeInterrupted(const QString &message);
    // What the user is told of the interrupted entries.
    static QString interruptionNotice(const std::vector<FailedVideoUpload> &interrupted);
    // Puts `entry` first, in place of any earlier entry for the same file.
    void record(FailedVideoUpload entry);
    void remove(const QString &filePath);
    // The fraction an earlier attempt at the file reached, if it is listed.
    std::optional<double> progressOf(const QString &filePath) const;
    // Keeps the running upload's fraction; written when the whole percent moves.
    void noteProgress(const QString &filePath, double fraction);

private:
    enum class Durability { beforeReturning, behind };
    void write(Durability durability);
    void save(Durability durability);

    QSettings &m_store;
    std::function<void()> m_changed;
    std::vector<FailedVideoUpload> m_entries;
    // The text last stored under kKey (or read from it).
    std::optional<QString> m_stored;
};
