/*
 * Turns bursts of submitted record lists into few index writes: submit parks the newest list in
 * m_pending, and writeLatest takes it out on the queue's worker, encodes it and writes the file.
 * m_mutex guards the parked list and both counters but is released during encoding and writing, so
 * submitting does not wait for the disk. Flushing and destruction both drain the queue.
 */
#include "capture/vault/CaptureHistoryIndexWriter.h"

#include "support/AppLog.h"
#include "capture/vault/CaptureHistoryIndex.h"
#include "support/AtomicFile.h"

#include <QFile>

#include <sys/stat.h>

CaptureHistoryIndexWriter::CaptureHistoryIndexWriter(QString indexPath, std::function<bool()> prepare)
    : m_indexPath(std::move(indexPath)), m_prepare(std::move(prepare)) {}

CaptureHistoryIndexWriter::~CaptureHistoryIndexWriter() {
    m_queue.drain();
}

void CaptureHistoryIndexWriter::submit(std::vector<CaptureHistoryRecord> snapshot) {
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        // Three lists submitted before the worker runs queue one job: the first finds the slot
        // empty, the others only replace its content.
        schedule = !m_pending.has_value();
        m_pending = std::move(snapshot);
    }
    if (schedule) m_queue.async([this] { writeLatest(); });
}

void CaptureHistoryIndexWriter::flush() {
    m_queue.drain();
}

int CaptureHistoryIndexWriter::writeCount() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

int CaptureHistoryIndexWriter::failureCount() const {
    std::lock_guard lock(m_mutex);
    return m_failures;
}

void CaptureHistoryIndexWriter::writeLatest() {
    std::vector<CaptureHistoryRecord> snapshot;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending) return;
        snapshot = std::move(*m_pending);
        // Emptied under the lock, so a list submitted during this write queues its own job.
        m_pending.reset();
    }
    bool ok = false;
    if (!m_prepare || m_prepare()) {
        if (const std::optional<QByteArray> bytes = CaptureHistoryIndex::encode(snapshot)) {
            const AtomicFile::Result result = AtomicFile::write(m_indexPath, *bytes, 0600);
            ok = result.ok;
            if (!ok) logg(LogArea::history, "index save failed — " + safeLogDescription("POSIX", result.errorCode));
        } else {
            logg(LogArea::history, QStringLiteral("index save failed — a value cannot be encoded"));
        }
    }
    // The index is private whatever happened above.
    ::chmod(QFile::encodeName(m_indexPath).constData(), 0600);
    // A refused prepare or a failed encoding counts as a failure too.
    std::lock_guard lock(m_mutex);
    ++(ok ? m_writes : m_failures);
}
