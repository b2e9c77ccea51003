/*
 * Keeps hot key requests until a backend exists, then replays them to it. Before choose(),
 * handlers, grabs and waiting callbacks are only stored; afterwards each call is forwarded. A held
 * grab was already answered with a default result, so its refusal can reach the caller only
 * through the refusal handler.
 */
#include "platform/PendingHotKeyBackend.h"

#include <QStringList>

void PendingHotKeyBackend::choose(std::shared_ptr<HotKeyBackend> backend) {
    if (m_backend || !backend) return;
    m_backend = std::move(backend);
    // Handlers go in before the grabs, so whatever the backend reports while grabbing has a
    // receiver.
    m_backend->setPressHandler(m_press);
    m_backend->setRefusalHandler(m_refused);
    QStringList refused;
    QString cause;
    // The map is emptied first and m_backend is already set, so a grab made from a callback goes
    // to the backend without disturbing this loop.
    for (const auto &[id, held] : std::exchange(m_held, {})) {
        const HotKeyGrabResult result = m_backend->grabNamed(id, held.keyCode, held.modifiers, held.name);
        if (result.ok()) continue;
        refused << (held.name.description.isEmpty() ? held.name.action : held.name.description);
        // With several refusals, the last cause is kept.
        cause = result.cause;
    }
    if (!refused.isEmpty() && m_refused) m_refused(refused, cause);
    for (const Chosen &chosen : std::exchange(m_chosen, {})) chosen(m_backend);
}

void PendingHotKeyBackend::whenChosen(Chosen chosen) {
    if (m_backend)
        chosen(m_backend);
    else
        m_chosen.push_back(std::move(chosen));
}

void PendingHotKeyBackend::setPressHandler(PressHandler handler) {
    m_press = std::move(handler);
    if (m_backend) m_backend->setPressHandler(m_press);
}

void PendingHotKeyBackend::setRefusalHandler(RefusalHandler handler) {
    m_refused = std::move(handler);
    if (m_backend) m_backend->setRefusalHandler(m_refused);
}

HotKeyGrabResult PendingHotKeyBackend::grab(quint32 id, quint32 keyCode, quint32 modifiers) {
    return grabNamed(id, keyCode, modifiers, {});
}

HotKeyGrabResult PendingHotKeyBackend::grabNamed(quint32 id, quint32 keyCode, quint32 modifiers,
                                                 const HotKeyName &name) {
    if (m_backend) return m_backend->grabNamed(id, keyCode, modifiers, name);
    m_held[id] = {keyCode, modifiers, name};
    return {};
}

void PendingHotKeyBackend::ungrab(quint32 id) {
    if (m_backend)
        m_backend->ungrab(id);
    else
        m_held.erase(id);
}
