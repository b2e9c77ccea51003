/*
 * Runs the finisher over the listed takes on one worker thread, then posts the results to the main
 * thread. Delivery needs two things that may come in either order, the worker's end and the call
 * to whenDone; whichever comes second runs the callback. The mutex guards only the result list,
 * the one member both threads write.
 */
#include "recording/session/LeftoverTakeRecovery.h"

#include "recording/session/RecoveredTake.h"
#include "support/AppLog.h"

#include <QElapsedTimer>

LeftoverTakeRecovery::LeftoverTakeRecovery(const QString &folder, Finisher finisher)
    : m_leftovers(RecordingRecovery::listLeftovers(folder)), m_finisher(std::move(finisher)) {
    // With nothing to finish, a later whenDone calls back at once with an empty list.
    if (m_leftovers.isEmpty()) {
        m_done = true;
        return;
    }
    m_worker = std::thread([this] { run(); });
}

LeftoverTakeRecovery::~LeftoverTakeRecovery() {
    if (m_worker.joinable()) m_worker.join();
}

std::optional<PendingRecording> LeftoverTakeRecovery::finishAndDescribe(const RecordingRecovery::Leftover &leftover) {
    const std::optional<QString> file = RecordingRecovery::finishLeftover(leftover);
    if (!file) return std::nullopt;
    return RecoveredTake::describe(*file);
}

void LeftoverTakeRecovery::run() {
    QElapsedTimer timer;
    timer.start();
    QList<PendingRecording> recovered;
    for (const RecordingRecovery::Leftover &leftover : std::as_const(m_leftovers)) {
        if (std::optional<PendingRecording> take = m_finisher(leftover)) recovered.append(*take);
    }
    logg(LogArea::recorder,
         QStringLiteral("unfinished takes recovered — %1 in %2ms").arg(recovered.size()).arg(timer.elapsed()));
    {
        const std::lock_guard lock(m_mutex);
        m_recovered = std::move(recovered);
    }
    QMetaObject::invokeMethod(
        this, [this] { deliver(); }, Qt::QueuedConnection);
}

void LeftoverTakeRecovery::deliver() {
    m_done = true;
    // Without a callback yet, the takes stay in m_recovered until whenDone leads back here.
    if (!m_adopt || !m_context) return;
    QList<PendingRecording> recovered;
    {
        const std::lock_guard lock(m_mutex);
        recovered = std::exchange(m_recovered, {});
    }
    // Emptied before the call, so a given callback runs at most once.
    std::exchange(m_adopt, {})(recovered);
}

void LeftoverTakeRecovery::whenDone(QObject *context, std::function<void(const QList<PendingRecording> &)> adopt) {
    m_context = context;
    m_adopt = std::move(adopt);
    if (m_done) deliver();
}
