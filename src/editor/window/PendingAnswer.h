#pragma once

#include <QList>

#include <chrono>
#include <optional>

class QEventLoop;

// A yes/no answer that arrives later on the main thread (a store's result),
// and the callers that must not return before it: each waits in an event
// loop of its own that paints windows and runs timers, sockets and posted
// calls, but holds the user's input back until the wait ends, so nothing
// can be edited while the answer is pending. Main thread only.
class PendingAnswer {
public:
    PendingAnswer() = default;
    PendingAnswer(const PendingAnswer &) = delete;
    PendingAnswer &operator=(const PendingAnswer &) = delete;

    // Sets the answer once (later calls are ignored) and ends every wait.
    void answer(bool value);
    std::optional<bool> value() const { return m_value; }

    struct Waited {
        std::optional<bool> answer;  // none: not given in time
        // The wait ended without it because every event loop of the thread
        // was told to end (the application quits): nothing will deliver the
        // answer any more.
        bool interrupted = false;
    };
    // The answer, once given or at most `bound` later.
    Waited wait(std::chrono::milliseconds bound);

private:
    std::optional<bool> m_value;
    QList<QEventLoop *> m_waiting;
};
