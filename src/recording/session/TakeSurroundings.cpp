#include "recording/session/TakeSurroundings.h"

#include "recording/session/RecorderChoices.h"
#include "recording/session/RecorderState.h"
#include "recording/session/RecordingOverlays.h"

TakeSurroundings::TakeSurroundings(RecorderState &state, const RecorderChoices &choices, RecordingOverlays &overlays,
                                   Hooks hooks)
    : m_state(state), m_choices(choices), m_overlays(overlays), m_hooks(std::move(hooks)) {}

void TakeSurroundings::updateWebcamBubble() {
    const bool granted = !m_hooks.cameraGranted || m_hooks.cameraGranted();
    if (m_choices.scope() != RecordingScope::window && m_choices.selectedCamera() && granted) {
        m_overlays.showWebcamBubble(*m_choices.selectedCamera());
    } else {
        m_overlays.hideWebcamBubble();
    }
}

void TakeSurroundings::dismissWebcamBubbleIfIdle() {
    if (!m_state.isRecording()) m_overlays.hideWebcamBubble();
}

void TakeSurroundings::began(RecordingScope scope, bool autoDoNotDisturb) {
    m_usesOverlays = scope != RecordingScope::window;
    m_usedAutoDND = autoDoNotDisturb;
    if (m_usesOverlays) {
        updateWebcamBubble();
        m_overlays.startClickMonitoring();
    } else {
        m_overlays.hideWebcamBubble();
    }
    if (m_usedAutoDND && m_hooks.beginDoNotDisturb) m_hooks.beginDoNotDisturb();
}

void TakeSurroundings::paused() {
    if (!m_usesOverlays) return;
    m_overlays.stopClickMonitoring();
    m_overlays.hideWebcamBubble();
}

void TakeSurroundings::resumed() {
    if (!m_usesOverlays) return;
    m_overlays.startClickMonitoring();
    updateWebcamBubble();
}

void TakeSurroundings::ended() {
    if (m_usedAutoDND && m_hooks.endDoNotDisturb) m_hooks.endDoNotDisturb();
    m_usedAutoDND = false;
    if (m_usesOverlays) m_overlays.stopClickMonitoring();
    m_usesOverlays = false;
    m_overlays.hideWebcamBubble();
}
