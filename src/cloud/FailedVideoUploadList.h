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
// Every change is stored at once and its file written on a worker
// (SettingsWriteBehind): the write starts at once, without waiting for
// later changes, writes go in the order of the changes (one made during a
// write goes in the next, never overtaken by an older copy), a busy file is
// waited for off the main thread, and the store's owner waits for the write
// under way when the program quits. So neither a listed upload nor its
// hundred progress steps ever make the main thread wait for the disk, and
// a crash loses at most the change whose write was under way. A write that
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
    void write();
    void save();

    QSettings &m_store;
    std::function<void()> m_changed;
    std::vector<FailedVideoUpload> m_entries;
    // The text last stored under kKey (or read from it).
    std::optional<QString> m_stored;
};
