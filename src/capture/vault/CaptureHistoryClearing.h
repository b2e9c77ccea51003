#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/VaultLayout.h"
#include "support/SerialQueue.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Emptying the vault without blocking the window: the files of a snapshot of
// the records move to the Trash on a worker ("com.quibra.capturehistory.clear"),
// with progress now and then, and the ids of the captures that went are handed
// back on the main thread for the store to drop. Also the one rule for which
// files the vault may move to the Trash.
class CaptureHistoryClearing {
public:
    // What became of a capture's file when its record was taken out.
    struct TrashOutcome {
        enum class Kind {
            trashed,      // moved to the Trash
            gone,         // nothing was there any more
            leftInPlace,  // not a file the vault made (the user's own): left untouched
            failed,       // the move to the Trash failed: the record stays
        };
        Kind kind = Kind::failed;
        bool permissionDenied = false;  // with `failed`: the folder may not be written

        // The record may go: its file went, was gone, or was never the vault's.
        bool recordGoes() const { return kind != Kind::failed; }
        // The record's file is no longer where the record says.
        bool fileGone() const { return kind == Kind::trashed || kind == Kind::gone; }
    };

    // A file that stayed because its move to the Trash failed.
    struct Failure {
        QString path;
        bool permissionDenied = false;
    };

    // Moves a capture's file to the Trash. Only a regular file inside the
    // vault's folders or `saveFolder` (judged on its real path) is ever
    // moved; anything else is left where it is. Any thread.
    static TrashOutcome trashFile(const QString &path, const VaultLayout &layout, const QString &saveFolder);

    struct Job {
        std::vector<CaptureHistoryRecord> records;
        QString saveFolder;  // read on the main thread
        // After a capture's file went (worker): its side files go too.
        std::function<void(const CaptureHistoryRecord &)> removed;
        // Main thread, through `context`: the ids of the records that may go,
        // and the files that failed to move (their records stay).
        std::function<void(int done, int total)> progress;
        std::function<void(QSet<QUuid> removed, QList<Failure> failures)> finished;
    };

    explicit CaptureHistoryClearing(const VaultLayout &layout) : m_layout(layout) {}
    // Stops between files and waits for the worker; `finished` does not run.
    ~CaptureHistoryClearing();

    // False, doing nothing, while a clearing runs.
    bool start(Job job, QObject *context);
    bool isRunning() const { return m_running; }

private:
    const VaultLayout &m_layout;
    bool m_running = false;
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
    SerialQueue m_queue{QStringLiteral("com.quibra.capturehistory.clear")};
};
