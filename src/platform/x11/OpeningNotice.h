#pragma once

#include <functional>
#include <memory>

class QObject;

// Tells whoever listens, on the listener's thread through its event loop,
// that a connection opening on another thread has finished. The opening
// thread calls finish() once; listen() may come before or after that. A
// listener destroyed before it is told is not called (its object may go at
// any time, also while the opening thread tells it). Copies share one notice.
class OpeningNotice {
public:
    OpeningNotice();

    // On the opening thread, once its result can be taken without waiting.
    void finish() const;
    // `call` runs once on `context`'s thread once the opening has finished
    // (on a later turn when it has already); one listener at a time, a later
    // one replacing it.
    void listen(QObject *context, std::function<void()> call) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
