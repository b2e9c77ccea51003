/*
 * Measures free space, holds it against the limits in DiskSpace and, when it falls short, logs and
 * notifies before answering. Starting or stopping the take is left to the caller. No result is
 * remembered, so calling again while space is short notifies again.
 */
#include "recording/session/DiskGuard.h"

#include "core/UserNotifier.h"
#include "recording/session/DiskSpace.h"
#include "support/AppLog.h"

DiskGuard::DiskGuard(UserNotifier &notifier, FreeBytes freeBytes)
    : m_notifier(notifier), m_freeBytes(std::move(freeBytes)) {}

std::optional<qint64> DiskGuard::freeBytes(const QString &folder) const {
    return m_freeBytes ? m_freeBytes(folder) : DiskSpace::availableBytes(folder);
}

bool DiskGuard::hasRoomToRecord(const QString &folder, int width) {
    const std::optional<qint64> free = freeBytes(folder);
    if (!free) {
        logg(LogArea::recorder, QStringLiteral("disk space unreadable — allowing the recording"));
        return true;
    }
    const qint64 seconds = DiskSpace::secondsThatFit(*free, width);
    // Whole seconds above 59 mean at least 60. At width 1920 that is 60 × 1,168,400 bytes, some 70
    // MB beside the reserve.
    if (seconds > DiskSpace::kMinimumSeconds) return true;
    // This second reading serves only the texts: the refusal stands on the first, even if space
    // has changed or can no longer be read.
    const std::optional<qint64> again = freeBytes(folder);
    const QString text = again ? DiskSpace::formatted(*again) : QStringLiteral("almost none");
    logg(LogArea::recorder, QStringLiteral("recording refused — only %1s would fit at width %2 (%3 free)")
                                .arg(seconds)
                                .arg(width)
                                .arg(text));
    m_notifier.send(QStringLiteral("Not Enough Disk Space"),
                    QStringLiteral("Only %1 left. Free up some space and try again.").arg(text), false, false);
    return false;
}

bool DiskGuard::diskIsFull(const QString &folder) {
    const std::optional<qint64> free = freeBytes(folder);
    // Free space of exactly the reserve already counts as full.
    if (!free || *free > DiskSpace::kReserveBytes) return false;
    const std::optional<qint64> again = freeBytes(folder);
    const QString text = again ? DiskSpace::formatted(*again) : QStringLiteral("0 bytes");
    logg(LogArea::recorder,
         QStringLiteral("disk critical (%1 free) — stopping recording to save what we have").arg(text));
    m_notifier.send(QStringLiteral("Recording Stopped — Disk Full"),
                    QStringLiteral("Only %1 left. Everything recorded up to now has been saved.").arg(text), false,
                    false);
    return true;
}
