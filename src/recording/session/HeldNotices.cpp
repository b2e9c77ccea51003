/*
 * Holds back ordinary notices in a queue; release lowers the flag before it forwards them, so a
 * notice sent from then on goes straight through.
 */
#include "recording/session/HeldNotices.h"

#include <utility>

void HeldNotices::send(const QString &title, const QString &body, bool sound, bool critical) {
    if (m_holding && !critical) {
        m_waiting.push_back({title, body, sound});
        return;
    }
    m_target.send(title, body, sound, critical);
}

void HeldNotices::release() {
    m_holding = false;
    for (const Notice &notice : std::exchange(m_waiting, {}))
        m_target.send(notice.title, notice.body, notice.sound, false);
}
