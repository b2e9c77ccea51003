#include "platform/multimedia/PlaybackStatusMailbox.h"

#include <QCoreApplication>

void PlaybackStatusMailbox::post(const std::shared_ptr<PlaybackStatusMailbox> &mailbox, const PlaybackStatus &status) {
    std::lock_guard lock(mailbox->m_mutex);
    const bool posted = mailbox->m_waiting.has_value();
    mailbox->m_waiting = status;
    QCoreApplication *app = QCoreApplication::instance();
    if (posted || !app) return;
    QMetaObject::invokeMethod(
        app, [mailbox] { mailbox->deliver(); }, Qt::QueuedConnection);
}

void PlaybackStatusMailbox::deliver() {
    std::optional<PlaybackStatus> status;
    {
        std::lock_guard lock(m_mutex);
        status.swap(m_waiting);
    }
    if (status && m_receiver) m_receiver(*status);
}
