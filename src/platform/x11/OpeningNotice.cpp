#include "platform/x11/OpeningNotice.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

struct OpeningNotice::State {
    std::mutex mutex;
    bool finished = false;
    QObject *context = nullptr;
    std::function<void()> call;
    QMetaObject::Connection contextGone;

    // Under the lock: a context being destroyed waits for it in its
    // destroyed() handler, so the call is posted to a living object (whose
    // destruction then drops it) or not at all.
    void post() {
        if (!context || !call) return;
        QMetaObject::invokeMethod(context, std::exchange(call, {}), Qt::QueuedConnection);
        QObject::disconnect(contextGone);
        context = nullptr;
    }
};

OpeningNotice::OpeningNotice() : m_state(std::make_shared<State>()) {}

void OpeningNotice::finish() const {
    std::lock_guard lock(m_state->mutex);
    m_state->finished = true;
    m_state->post();
}

void OpeningNotice::listen(QObject *context, std::function<void()> call) const {
    std::lock_guard lock(m_state->mutex);
    QObject::disconnect(m_state->contextGone);
    m_state->context = context;
    m_state->call = std::move(call);
    if (m_state->finished) {
        m_state->post();
        return;
    }
    std::weak_ptr<State> weak = m_state;
    m_state->contextGone = QObject::connect(context, &QObject::destroyed, [weak] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        state->context = nullptr;
        state->call = nullptr;
    });
}
