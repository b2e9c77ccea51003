#include "app/RecorderState.h"

namespace {
template <typename T, typename Signal>
void assign(RecorderState *self, T &field, T value, Signal signal) {
    if (field == value) return;
    field = value;
    (self->*signal)();
}
}  // namespace

void RecorderState::setRecording(bool value) {
    assign(this, m_isRecording, value, &RecorderState::isRecordingChanged);
}
void RecorderState::setPaused(bool value) {
    assign(this, m_isPaused, value, &RecorderState::isPausedChanged);
}
void RecorderState::setRecordingTime(double seconds) {
    assign(this, m_recordingTime, seconds, &RecorderState::recordingTimeChanged);
}
void RecorderState::setTrimOpen(bool value) {
    assign(this, m_isTrimOpen, value, &RecorderState::isTrimOpenChanged);
}
void RecorderState::setRecorderOpen(bool value) {
    assign(this, m_isRecorderOpen, value, &RecorderState::isRecorderOpenChanged);
}
void RecorderState::setEditorOpen(bool value) {
    assign(this, m_isEditorOpen, value, &RecorderState::isEditorOpenChanged);
}

void RecorderState::useFullRecording() {
    m_pendingRecording.reset();
    setTrimOpen(false);
}
