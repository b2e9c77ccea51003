#include "app/RecorderEditorSession.h"

#include "recording/session/RecorderState.h"
#include "app/WindowCoordinator.h"

RecorderEditorSession::RecorderEditorSession(RecorderState &recorder, QObject *parent)
    : EditorSession(parent), m_recorder(recorder) {
    connect(&recorder, &RecorderState::isEditorOpenChanged, this, &EditorSession::changed);
    connect(&recorder, &RecorderState::editorSessionChanged, this, &EditorSession::changed);
}

bool RecorderEditorSession::isEditorOpen() const {
    return m_recorder.isEditorOpen();
}

EditorSession::Handoff RecorderEditorSession::handoff() const {
    return {m_recorder.currentImage, m_recorder.currentImageIsScrollSnip, m_recorder.currentRecordID,
            m_recorder.currentEdits, m_recorder.editorSession()};
}

void RecorderEditorSession::setEditorOpen(bool open) {
    m_recorder.setEditorOpen(open);
}

void RecorderEditorSession::setShouldClose(std::function<bool()> hook) {
    m_recorder.editorShouldClose = std::move(hook);
}

bool RecorderEditorSession::hasShouldClose() const {
    return bool(m_recorder.editorShouldClose);
}

void RecorderEditorSession::closeEditorWindow() {
    // The editor's own window, never whichever window is active (a pinned
    // snip, say).
    if (ShellWindow *window = WindowCoordinator::findWindow(QStringLiteral("editor"))) window->closeFromApp();
}
