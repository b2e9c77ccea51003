/*
 * Keeps at most one Esc registration: grabbing again drops the earlier one first, and releasing
 * without one does nothing.
 */
#include "recording/overlays/EscapeKeyGrab.h"

#include "core/GlobalHotKeyManager.h"

bool HotKeyEscapeGrab::grab(std::function<void()> onEscape) {
    release();
    m_id = m_hotKeys.registerHotKeyID(kEscapeKeyCode, 0, std::move(onEscape));
    return m_id.has_value();
}

void HotKeyEscapeGrab::release() {
    if (!m_id) return;
    m_hotKeys.unregisterHotKey(*m_id);
    m_id.reset();
}
