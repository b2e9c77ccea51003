#include "recording/overlays/CountdownOverlayManager.h"

#include "capture/DelayedTaskScheduler.h"
#include "platform/WindowSystem.h"
#include "recording/overlays/CountdownOverlayView.h"
#include "recording/overlays/EscapeKeyGrab.h"
#include "recording/overlays/OverlayGeometry.h"
#include "recording/overlays/OverlayWindow.h"
#include "support/AppLog.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>

#include <utility>

CountdownOverlayManager::CountdownOverlayManager(Services services, QObject *parent)
    : QObject(parent), m_s(std::move(services)) {}

CountdownOverlayManager::~CountdownOverlayManager() {
    m_completion = nullptr;
    m_settle.reset();
    tearDown();
    for (const QPointer<CountdownOverlayView> &window : std::exchange(m_leaving, {})) close(window);
}

QRect CountdownOverlayManager::screenFrame() {
    std::optional<QRect> primary;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) primary = screen->geometry();
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens()) screens << screen->geometry();
    return OverlayGeometry::countdownFrame(primary, screens);
}

void CountdownOverlayManager::run(int seconds, std::function<void()> completion) {
    // An earlier countdown's completion is dropped, also one waiting for
    // the screen to settle.
    m_completion = nullptr;
    m_settle.reset();
    tearDown();
    if (seconds < 1) {
        if (completion) completion();
        setRunning(false);
        return;
    }
    const quint64 run = ++m_run;
    m_completion = std::move(completion);
    m_value = seconds;

    const bool compositing = m_s.compositing ? m_s.compositing() : OverlayWindow::compositing();
    m_window = new CountdownOverlayView(compositing);
    m_window->setValue(seconds, false);
    m_window->setGeometry(m_s.frame ? m_s.frame() : screenFrame());
    m_window->show();
    OverlayWindow::showOnAllDesktops(m_window);

    if (m_s.escape) {
        QPointer<CountdownOverlayManager> self(this);
        const bool grabbed = m_s.escape->grab([self, run] {
            if (self) self->cancelByEscape(run);
        });
        if (!grabbed) logg(LogArea::recorder, QStringLiteral("countdown Esc unavailable — X11:grab"));
    }
    scheduleTick();
    setRunning(true);
    Q_EMIT valueChanged(m_value);
}

void CountdownOverlayManager::setRunning(bool running) {
    if (m_running == running) return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

void CountdownOverlayManager::scheduleTick() {
    QPointer<CountdownOverlayManager> self(this);
    m_timer = m_s.scheduler.schedule(std::chrono::seconds(1), [self] {
        if (self) self->tick();
    });
}

void CountdownOverlayManager::tick() {
    const int next = m_value - 1;
    if (next >= 1) {
        m_value = next;
        if (m_window) m_window->setValue(next);
        scheduleTick();
        Q_EMIT valueChanged(m_value);
        return;
    }
    finish();
}

void CountdownOverlayManager::finish() {
    std::function<void()> completion = std::move(m_completion);
    m_completion = nullptr;
    const quint64 run = m_run;
    // Counting is over: no tick, and Esc is let go. The overlay leaves the
    // screen first: unmapped, and the server has done it before the screen
    // below is given time to repaint. A window manager's frame around it
    // stays until the manager unmaps it too, so that is waited for (bounded:
    // a busy manager takes its time, a hung one must not hold the take)
    // where the session can tell.
    m_timer.reset();
    if (m_s.escape) m_s.escape->release();
    const QPointer<CountdownOverlayView> window = std::exchange(m_window, nullptr);
    std::shared_ptr<WindowWithdrawal> gone;
    if (window) {
        m_leaving.append(window);
        gone = WindowSystem::current().createWithdrawal();
    }
    if (!gone) {
        left(run, window, std::move(completion));
        return;
    }
    const QDeadlineTimer deadline(kLeaveTimeoutMs);
    const auto takeAway = [this, gone, deadline, run, window, completion] {
        gone->takeAway(nullptr);
        // Never mapped again, also where this manager goes before the wait ends.
        gone->keepAway();
        // The withdrawal ends on this thread, with the call that goes on.
        afterWait([gone, deadline] { gone->waitGone(deadline); },
                  [this, gone, run, window, completion] { left(run, window, completion); });
    };
    // A window put back a moment ago is waited for until it shows again.
    if (gone->begin({quintptr(window->winId())})) {
        afterWait([gone, deadline] { gone->waitReturned(deadline); }, takeAway);
        return;
    }
    takeAway();
}

void CountdownOverlayManager::left(quint64 run, QPointer<CountdownOverlayView> window,
                                   std::function<void()> completion) {
    m_leaving.removeAll(window);
    close(window);
    WindowSystem::current().syncDisplay();
    // A new countdown began meanwhile: this one's completion is dropped.
    if (run != m_run) return;
    if (!completion) {
        setRunning(false);
        return;
    }
    logg(LogArea::recorder, QStringLiteral("countdown ended"));
    QPointer<CountdownOverlayManager> self(this);
    m_settle = m_s.scheduler.schedule(std::chrono::milliseconds(m_s.settleMs), [self, completion] {
        if (!self) return;
        self->m_settle.reset();
        completion();
        // The completion may have begun another countdown.
        if (self && !self->isCounting()) self->setRunning(false);
    });
}

void CountdownOverlayManager::afterWait(std::function<void()> wait, std::function<void()> next) {
    QPointer<CountdownOverlayManager> self(this);
    QThreadPool::globalInstance()->start([wait = std::move(wait), next = std::move(next), self]() mutable {
        wait();
        // Its hold on the withdrawal goes here: the last one must go on the
        // main thread, where the withdrawal was made.
        wait = nullptr;
        // Quitting, the application may be gone: the withdrawal is left as
        // it is (its window goes with the process).
        if (!qApp) {
            new std::function<void()>(std::move(next));
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, next = std::move(next)] {
                if (self) next();
            },
            Qt::QueuedConnection);
    });
}

void CountdownOverlayManager::close(CountdownOverlayView *window) {
    if (!window) return;
    window->hide();
    window->deleteLater();
}

void CountdownOverlayManager::cancelByEscape(quint64 run) {
    // A press queued before the countdown ended belongs to no countdown.
    if (run != m_run) return;
    cancel(QStringLiteral("Esc"));
}

bool CountdownOverlayManager::cancel(const QString &why) {
    if (!isCounting()) return false;
    logg(LogArea::recorder, QStringLiteral("countdown cancelled — %1").arg(why));
    m_completion = nullptr;
    tearDown();
    setRunning(false);
    return true;
}

void CountdownOverlayManager::tearDown() {
    m_timer.reset();
    if (m_s.escape) m_s.escape->release();
    close(std::exchange(m_window, nullptr));
}
