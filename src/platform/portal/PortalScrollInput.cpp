/*
 * Sends pointer moves and wheel clicks to a portal session that exists from a successful
 * beginRun() to endRun(), and passes the other calls on to the local input. Outside a run, moves
 * and clicks do nothing. Without a local input the calls passed on do nothing, or answer with no
 * position, false or 0.
 */
#include "platform/portal/PortalScrollInput.h"

#include "support/AppLog.h"

PortalScrollInput::PortalScrollInput(Options options, std::unique_ptr<ScrollInput> local)
    : m_options(std::move(options)), m_local(std::move(local)) {}

PortalScrollInput::~PortalScrollInput() = default;

bool PortalScrollInput::isAvailable() const {
    // The optional keeps "not asked yet" apart from "no", so a no is remembered too and the portal
    // is not asked again by this object.
    if (!m_offered)
        m_offered = (PortalRemoteDesktop::offeredDevices(m_options.session.endpoint, m_options.session.timeoutMs) &
                     PortalRemoteDesktop::pointer) != 0;
    return *m_offered;
}

bool PortalScrollInput::beginRun(QString *cause) {
    // Works on a copy: the token is fetched anew for each run and m_options stays as it was given.
    PortalRemoteDesktop::Options session = m_options.session;
    if (m_options.token) session.restoreToken = m_options.token();
    m_session = std::make_unique<PortalRemoteDesktop>(session);
    if (!m_session->open()) {
        if (cause) *cause = m_session->error().cause;
        logg(LogArea::capture, QStringLiteral("remote desktop did not start — %1").arg(m_session->error().cause));
        // The cause is read before this, as the error belongs to the session. With the session
        // gone, movePointer() and wheel() do nothing after a failed start.
        m_session.reset();
        return false;
    }
    // A new token replaces the one used; a session that failed keeps the old.
    if (!m_session->restoreToken().isEmpty() && m_options.keepToken) m_options.keepToken(m_session->restoreToken());
    logg(LogArea::capture, QStringLiteral("remote desktop started"));
    return true;
}

void PortalScrollInput::endRun() {
    m_session.reset();
}

std::optional<QPoint> PortalScrollInput::pointer() {
    // Where the pointer was last over one of the X server's windows: the
    // compositor tells clients no more.
    return m_local ? m_local->pointer() : std::nullopt;
}

void PortalScrollInput::movePointer(const QPoint &root) {
    // A failed move is only logged: the caller is not told, and the session stays open for the
    // next call.
    if (m_session && !m_session->movePointer(root))
        logg(LogArea::capture, QStringLiteral("remote desktop — %1").arg(m_session->error().cause));
}

void PortalScrollInput::wheel(int clicks) {
    if (m_session && !m_session->scroll(clicks))
        logg(LogArea::capture, QStringLiteral("remote desktop — %1").arg(m_session->error().cause));
}

void PortalScrollInput::showShield(const QRect &root) {
    if (m_local) m_local->showShield(root);
}

bool PortalScrollInput::grabEscape() {
    return m_local && m_local->grabEscape();
}

bool PortalScrollInput::escapePressed() {
    return m_local && m_local->escapePressed();
}

void PortalScrollInput::releaseEscape() {
    if (m_local) m_local->releaseEscape();
}

quint32 PortalScrollInput::activeWindow() {
    return m_local ? m_local->activeWindow() : 0;
}

void PortalScrollInput::activateWindow(quint32 window) {
    if (m_local) m_local->activateWindow(window);
}
