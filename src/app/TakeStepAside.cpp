#include "app/TakeStepAside.h"

#include "recording/session/RecorderState.h"

TakeStepAside::TakeStepAside(RecorderState &recorder, std::function<RecordingScope()> scope, QObject *parent)
    : QObject(parent), m_recorder(recorder), m_scope(std::move(scope)) {
    // Direct: the windows are gone before the engine grabs its first frame.
    connect(&m_recorder, &RecorderState::isStartingRecordingChanged, this, &TakeStepAside::update);
    connect(&m_recorder, &RecorderState::isRecordingChanged, this, &TakeStepAside::update);
}

bool TakeStepAside::isTaking() const {
    return m_recorder.isRecording() || m_recorder.isStartingRecording();
}

void TakeStepAside::update() {
    if (isTaking()) {
        if (!m_lease && m_scope() != RecordingScope::window) m_lease = WindowStepAside::stepAside();
        return;
    }
    if (!m_lease) return;
    // A start that succeeds ends "starting" a moment before "recording"
    // begins: the windows come back only once neither holds.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isTaking() || !m_lease) return;
            m_lease->restore();
            m_lease.reset();
        },
        Qt::QueuedConnection);
}
