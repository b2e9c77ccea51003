#include "capture/DelayedTaskScheduler.h"

#include <QTimer>

namespace {

class TimerTask : public ScheduledTask {
public:
    TimerTask(std::chrono::milliseconds delay, std::function<void()> work) : m_timer(new QTimer) {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, [work = std::move(work)] { work(); });
        m_timer->start(delay);
    }
    // The work itself may drop its handle: the timer goes later, never from
    // inside its own signal.
    ~TimerTask() override {
        m_timer->stop();
        m_timer->deleteLater();
    }

private:
    QTimer *m_timer;
};

}  // namespace

std::unique_ptr<ScheduledTask> TimerTaskScheduler::schedule(std::chrono::milliseconds delay,
                                                            std::function<void()> work) {
    return std::make_unique<TimerTask>(delay, std::move(work));
}
