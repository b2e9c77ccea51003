#include "support/ResultGuard.h"

void ResultGuard::post(std::function<void()> call) const {
    // Held while the event is queued: close() cannot return, and so the
    // receiver cannot be deleted, in between.
    const std::lock_guard lock(m_mutex);
    if (!m_receiver) return;
    QMetaObject::invokeMethod(m_receiver, std::move(call), Qt::QueuedConnection);
}

void ResultGuard::close() {
    const std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
}
