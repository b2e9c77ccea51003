#include "recording/session/TakeUnderway.h"

#include "recording/session/RecorderState.h"
#include "recording/session/RecordingOverlays.h"

#include <QPointer>

TakeUnderway::TakeUnderway(RecorderState &recorder, RecordingOverlays &overlays, QObject *parent)
    : QObject(parent), m_recorder(recorder), m_overlays(overlays) {
    connect(&recorder, &RecorderState::isRecordingChanged, this, &TakeUnderway::recheck);
    connect(&recorder, &RecorderState::isStartingRecordingChanged, this, &TakeUnderway::recheck);
    QPointer<TakeUnderway> self(this);
    overlays.onCountingDownChanged([self] {
        if (self) self->recheck();
    });
    m_underway = takeInProgress();
}

bool TakeUnderway::takeInProgress() const {
    return m_recorder.isRecording() || m_recorder.isStartingRecording() || m_overlays.isCountingDown();
}

void TakeUnderway::recheck() {
    if (takeInProgress()) {
        if (m_underway) return;
        m_underway = true;
        Q_EMIT underwayChanged(true);
        return;
    }
    if (!m_underway || m_settling) return;
    m_settling = true;
    QMetaObject::invokeMethod(this, &TakeUnderway::settle, Qt::QueuedConnection);
}

void TakeUnderway::settle() {
    m_settling = false;
    if (!m_underway || takeInProgress()) return;
    m_underway = false;
    Q_EMIT underwayChanged(false);
}
