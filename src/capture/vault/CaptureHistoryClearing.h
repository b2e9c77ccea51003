#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/VaultLayout.h"
#include "support/SerialQueue.h"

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
    // Moves a capture's file to the Trash. True when it went or was already
    // gone; false when it must stay: it is not a regular file inside the
    // vault's folders or `saveFolder` (never touched), or the move failed.
    // Any thread.
    static bool trashFile(const QString &path, const VaultLayout &layout, const QString &saveFolder);

    struct Job {
        std::vector<CaptureHistoryRecord> records;
        QString saveFolder;  // read on the main thread
        // After a capture's file went (worker): its side files go too.
        std::function<void(const CaptureHistoryRecord &)> removed;
        // Main thread, through `context`.
        std::function<void(int done, int total)> progress;
        std::function<void(QSet<QUuid> trashed)> finished;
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
