#pragma once

#include "recording/engine/RecordingRecovery.h"
#include "recording/session/RecorderState.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>
#include <thread>

// Finishes the takes an earlier run left unfinished on a worker thread, so
// the rewrite of each file (a second or more for a long take) never holds
// the main thread at launch. The folder is listed when this is made, before
// any new take can start; only the listed files are touched afterwards, and
// a new take's file has a name of its own, so the two never meet. The
// finished takes, read back for their facts, are handed to the main thread
// once all are done. Destroying this (at quit) waits for the worker, so a
// take being rewritten is whole on disk before the application ends.
class LeftoverTakeRecovery : public QObject {
    Q_OBJECT
public:
    // Finishes one take and reads it back; none when nothing was left to
    // keep. Runs on the worker.
    using Finisher = std::function<std::optional<PendingRecording>(const RecordingRecovery::Leftover &)>;

    explicit LeftoverTakeRecovery(const QString &folder, Finisher finisher = finishAndDescribe);
    ~LeftoverTakeRecovery() override;
    LeftoverTakeRecovery(const LeftoverTakeRecovery &) = delete;
    LeftoverTakeRecovery &operator=(const LeftoverTakeRecovery &) = delete;

    // How many takes were found (0: no worker runs).
    int found() const { return int(m_leftovers.size()); }
    // Whether the worker is done and its takes have reached the main thread.
    bool done() const { return m_done; }
    // Calls `adopt` on the main thread with the recovered takes once the
    // worker is done (at once when it already is; never when `context` has
    // gone). One caller: the vault, once it has opened.
    void whenDone(QObject *context, std::function<void(const QList<PendingRecording> &)> adopt);

    static std::optional<PendingRecording> finishAndDescribe(const RecordingRecovery::Leftover &leftover);

private:
    void run();
    void deliver();

    QList<RecordingRecovery::Leftover> m_leftovers;
    Finisher m_finisher;
    std::mutex m_mutex;
    QList<PendingRecording> m_recovered;  // under m_mutex until done
    bool m_done = false;                  // main thread
    QPointer<QObject> m_context;
    std::function<void(const QList<PendingRecording> &)> m_adopt;
    std::thread m_worker;  // last: started once the rest is in place
};
