#pragma once

#include "recording/engine/RecordingEngine.h"
#include "testing/X11TestSession.h"

namespace X11TestSession {

// What the application hands the recording engine: the screen of the test
// session's display; sound and files as the engine's defaults.
inline RecordingEngine::Dependencies recordingEngine() {
    RecordingEngine::Dependencies dependencies;
    dependencies.grabber = recordingGrabbers();
    return dependencies;
}

}  // namespace X11TestSession
