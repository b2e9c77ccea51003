#pragma once

#include "recording/session/RecordingScope.h"

#include <functional>

class RecorderChoices;
class RecorderState;
class RecordingOverlays;

// What a running take switches on around it and off again: the webcam
// bubble and the click ripples (not for a window take, whose picture holds
// neither), and Do Not Disturb when the settings ask for it. Pausing hides
// the ripples and the bubble until the take resumes. Main thread only.
class TakeSurroundings {
public:
    // Empty hooks do nothing; an empty grant hook counts as granted.
    struct Hooks {
        std::function<bool()> cameraGranted;
        std::function<void()> beginDoNotDisturb;
        std::function<void()> endDoNotDisturb;
    };

    TakeSurroundings(RecorderState &state, const RecorderChoices &choices, RecordingOverlays &overlays, Hooks hooks);

    // Shows the bubble of the chosen camera, or hides it when there is none,
    // its use is not granted or the take records a window.
    void updateWebcamBubble();
    // The recorder panel closed: the bubble it showed goes unless a take runs.
    void dismissWebcamBubbleIfIdle();

    void began(RecordingScope scope, bool autoDoNotDisturb);
    void paused();
    void resumed();
    void ended();

private:
    RecorderState &m_state;
    const RecorderChoices &m_choices;
    RecordingOverlays &m_overlays;
    Hooks m_hooks;
    bool m_usesOverlays = false;
    bool m_usedAutoDND = false;
};
