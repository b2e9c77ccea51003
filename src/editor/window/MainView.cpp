/*
 * Keeps at most one current EditorHost in step with the session. Each session change runs sync,
 * which updates the host in place when the hand-off id is the same, replaces it when the id
 * differs, and retires it when the editor is closed or the image is null.
 */
#include "editor/window/MainView.h"

#include "editor/window/EditorHost.h"
#include "editor/window/EditorSession.h"
#include "editor/window/EditorUI.h"

#include <QPalette>
#include <QVBoxLayout>

MainView::MainView(EditorSession &session, EditorServices &services, EditorViewParts parts, QWidget *parent)
    : QWidget(parent), m_session(session), m_services(services), m_parts(std::move(parts)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, EditorUI::backdrop());
    setPalette(pal);
    connect(&session, &EditorSession::changed, this, &MainView::sync);
    // Picks up a session that was already open before the signal was connected.
    sync();
}

MainView::~MainView() {
    // Left to QWidget, the host would be deleted only after this class's members, m_parts among
    // them, are gone.
    delete m_host.data();
}

EditorHost *MainView::host() const {
    return m_host.data();
}

void MainView::sync() {
    const bool open = m_session.isEditorOpen();
    const EditorSession::Handoff handoff = open ? m_session.handoff() : EditorSession::Handoff{};
    if (open && !handoff.image.isNull()) {
        if (m_host && m_host->handoffID() == handoff.id) {
            m_host->setScrollSnip(handoff.isScrollSnip);
            m_host->setRecordID(handoff.recordID);
            return;
        }
        // The old session's host goes first: its removal clears the close
        // hook, which the new host then installs for itself.
        retireHost();
        m_host = new EditorHost(handoff, m_session, m_services, m_parts, this);
        layout()->addWidget(m_host);
        if (isVisible()) m_host->show();
        return;
    }
    retireHost();
}

// Deletion waits for the event loop, so a call that came from the host itself can still return
// into it. Clearing m_host at once keeps host() and the next sync from seeing the retired one.
void MainView::retireHost() {
    if (!m_host) return;
    m_host->retire();
    m_host->deleteLater();
    m_host = nullptr;
}
