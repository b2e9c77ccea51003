#include "app/TakeStepAside.h"

#include "recording/session/RecorderState.h"

#include <QPointer>

#include <utility>

TakeStepAside::TakeStepAside(RecorderState &recorder, std::function<RecordingScope()> scope, QObject *parent)
    : QObject(parent), m_recorder(recorder), m_scope(std::move(scope)) {
    // Direct: the windows start to leave as the take starts.
    connect(&m_recorder, &RecorderState::isStartingRecordingChanged, this, &TakeStepAside::update);
    connect(&m_recorder, &RecorderState::isRecordingChanged, this, &TakeStepAside::update);
}

bool TakeStepAside::isTaking() const {
    return m_recorder.isRecording() || m_recorder.isStartingRecording();
}

void TakeStepAside::whenAside(std::function<void()> then) {
    if (!m_leaving) {
        then();
        return;
    }
    m_afterAside.push_back(std::move(then));
}

void TakeStepAside::update() {
    if (isTaking()) {
        if (m_lease || m_leaving || m_scope() == RecordingScope::window) return;
        m_leaving = true;
        QPointer<TakeStepAside> self(this);
        WindowStepAside::stepAsideThen([self](std::shared_ptr<WindowStepAside::Lease> lease) {
            if (self) self->aside(std::move(lease));
        });
        return;
    }
    // Still leaving: they come back as soon as they are gone (aside()).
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

void TakeStepAside::aside(std::shared_ptr<WindowStepAside::Lease> lease) {
    m_leaving = false;
    // A take that ended (or failed to start) while they left: they come back
    // now, the lease going here.
    if (isTaking()) m_lease = std::move(lease);
    for (std::function<void()> &then : std::exchange(m_afterAside, {})) then();
}
