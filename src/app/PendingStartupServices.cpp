/*
 * Forwards start-up steps to std::function hooks, testing each one first because calling an empty
 * std::function throws. The hooks passed to the constructor stay fixed, while the public ones are
 * read at the moment of the call. One of those must therefore be set before its step runs; setting
 * it later does not repeat the step.
 */
#include "app/PendingStartupServices.h"

#include "support/AppLog.h"

namespace {
void notYet(const QString &what) {
    logg(LogArea::app, QStringLiteral("%1 — not available in this session").arg(what));
}
}  // namespace

void PendingStartupServices::beginSourceTracking() {
    if (m_beginSourceTracking)
        m_beginSourceTracking();
    else
        notYet(QStringLiteral("capture source tracking"));
}

void PendingStartupServices::resumeSyncQueue(const QString &apiKey) {
    if (resumeSyncQueueHook)
        resumeSyncQueueHook(apiKey);
    else
        notYet(QStringLiteral("metadata sync queue"));
}

void PendingStartupServices::startUpdates() {
    if (m_startUpdates) m_startUpdates();
}

void PendingStartupServices::openCaptureVault() {
    if (m_openCaptureVault)
        m_openCaptureVault();
    else
        notYet(QStringLiteral("Capture Vault store"));
}

void PendingStartupServices::sweepOrphanedUploadBodies() {
    if (sweepOrphanedUploadBodiesHook)
        sweepOrphanedUploadBodiesHook();
    else
        notYet(QStringLiteral("upload body sweep"));
}
