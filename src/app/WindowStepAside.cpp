#include "app/WindowStepAside.h"

#include "app/ShellWindow.h"
#include "platform/WindowSystem.h"
#include "platform/WindowWithdrawal.h"
#include "support/AppLog.h"

#include <QApplication>
#include <QBackingStore>
#include <QWindow>
#include <QMenu>
#include <QPointer>
#include <QThreadPool>
#include <QToolTip>

#include <utility>

namespace {

// The shell windows that manage captures rather than show one.
bool isManagementShellWindow(const QWidget &window) {
    const auto *shell = qobject_cast<const ShellWindow *>(&window);
    if (!shell) return false;
    static const QStringList identifiers{QStringLiteral("history"), QStringLiteral("settings"), QStringLiteral("about"),
                                         QStringLiteral("onboarding")};
    return identifiers.contains(shell->identifier());
}

// The leases alive now (a take's lasts as long as the take).
QList<std::weak_ptr<WindowStepAside::Lease>> &liveLeases() {
    static QList<std::weak_ptr<WindowStepAside::Lease>> leases;
    return leases;
}

// Puts `uncovered` (screen pixels) of one of our windows that stays on
// screen below those that left back on the screen from its backing store,
// now: the toolkit would do so on the exposure, which waits for this thread.
bool drawOwnWindowAgain(quintptr id, const QRegion &uncovered) {
    QWidget *window = QWidget::find(WId(id));
    if (!window || !window->isWindow() || !window->isVisible() || !window->backingStore() || !window->windowHandle())
        return false;
    const qreal ratio = window->devicePixelRatioF();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    QRegion local;
    for (const QRect &pixels : uncovered) {
        local += QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio)
                     .toAlignedRect()
                     .translated(-origin);
    }
    window->backingStore()->flush(local, window->windowHandle());
    return true;
}

// Where our menus and tooltips stood as they closed (screen pixels), for the
// next step aside.
class ClosedMenus : public QObject {
public:
    explicit ClosedMenus(QObject *parent) : QObject(parent) {}

    QList<QRect> take() {
        QList<QRect> areas;
        for (const Closed &closed : std::exchange(m_closed, {})) {
            if (closed.since.elapsed() < WindowStepAside::kClosedMenuMs) areas.append(closed.area);
        }
        return areas;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isWindow() && (qobject_cast<QMenu *>(window) || window->windowType() == Qt::ToolTip)) {
                const qreal ratio = window->devicePixelRatioF();
                const QRectF where(window->geometry());
                Closed closed{QRectF(where.topLeft() * ratio, where.size() * ratio).toAlignedRect(), {}};
                closed.since.start();
                m_closed.removeIf([](const Closed &c) { return c.since.elapsed() >= WindowStepAside::kClosedMenuMs; });
                m_closed.append(closed);
            }
        }
        return false;
    }

private:
    struct Closed {
        QRect area;
        QElapsedTimer since;
    };
    QList<Closed> m_closed;
};

QPointer<ClosedMenus> &closedMenus() {
    static QPointer<ClosedMenus> menus;
    return menus;
}

QList<QRect> takeClosedMenus() {
    return closedMenus() ? closedMenus()->take() : QList<QRect>();
}

}  // namespace

void WindowStepAside::followClosingMenus() {
    if (closedMenus() || !qApp) return;
    closedMenus() = new ClosedMenus(qApp);
    qApp->installEventFilter(closedMenus());
}

bool WindowStepAside::stepsAside(const QWidget &window) {
    if (qobject_cast<const QMenu *>(&window) || window.windowType() == Qt::ToolTip) return true;
    return isManagementShellWindow(window);
}

void WindowStepAside::stepAsideThen(LeaseHandler then) {
    stepQueue().handlers.push_back(std::move(then));
    runQueuedSteps();
}

WindowStepAside::StepQueue &WindowStepAside::stepQueue() {
    static StepQueue queue;
    return queue;
}

void WindowStepAside::runQueuedSteps() {
    StepQueue &queue = stepQueue();
    if (queue.busy || queue.handlers.empty()) return;
    queue.busy = true;
    runStep(std::make_shared<Step>());
}

void WindowStepAside::afterWait(std::function<void()> wait, std::function<void()> next) {
    // The waits watch display connections of their own; what they found
    // comes back to this thread through its event loop.
    QThreadPool::globalInstance()->start([wait = std::move(wait), next = std::move(next)]() mutable {
        wait();
        // Its hold on the step goes here: the last one must go on the main
        // thread, where the lease puts the windows back.
        wait = nullptr;
        // Quitting, the application may be gone: the step is left as it is
        // (its windows go with the process) rather than ended off its thread.
        if (!qApp) {
            new std::function<void()>(std::move(next));
            return;
        }
        QMetaObject::invokeMethod(qApp, std::move(next), Qt::QueuedConnection);
    });
}

void WindowStepAside::runStep(const std::shared_ptr<Step> &step) {
    startStep(*step);
    WindowWithdrawal *withdrawal = step->lease->m_withdrawal.get();
    if (!withdrawal) {
        offScreen(step);
        return;
    }
    // Windows a capture just put back are waited for until the window
    // manager shows them again, or they would be left out and show up later.
    if (step->returning) {
        afterWait([step, withdrawal] { withdrawal->waitReturned(step->unmapBy); }, [step] { takeAwayWindows(step); });
        return;
    }
    takeAwayWindows(step);
}

void WindowStepAside::startStep(Step &step) {
    step.timer.start();
    step.lease.reset(new Lease());
    Lease *lease = step.lease.get();
    const QList<QRect> closed = takeClosedMenus();
    for (const std::weak_ptr<Lease> &live : liveLeases()) {
        const std::shared_ptr<Lease> earlier = live.lock();
        if (earlier && earlier->m_yields) earlier->restore();
    }
    QList<QWidget *> windows;
    QList<QWidget *> transients;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // A minimised window shows nothing; withdrawing it would bring it back.
        if (!window->isVisible() || window->isMinimized() || !stepsAside(*window)) continue;
        if (qobject_cast<QMenu *>(window) || window->windowType() == Qt::ToolTip) {
            transients.append(window);
        } else {
            windows.append(window);
        }
    }
    if (windows.isEmpty() && transients.isEmpty() && closed.isEmpty()) {
        QToolTip::hideText();
        return;
    }

    // What our windows uncover is drawn again by the programs below in their
    // own time; the grab waits for that (see RepaintWait).
    step.repaint = WindowSystem::current().createRepaintWait();
    RepaintWait *repaint = step.repaint.get();
    StepAsidePhases &phases = step.phases;
    phases.connections = step.timer.elapsed();
    step.closed = int(closed.size());
    if (repaint) repaint->uncoverAreas(closed);
    if (repaint && !transients.isEmpty()) {
        QList<quintptr> ids;
        for (QWidget *window : transients) ids.append(window->winId());
        repaint->uncover(ids);
    }
    // Menus and tooltips are closed for good, as a click elsewhere would.
    for (QWidget *window : transients) window->hide();
    QToolTip::hideText();
    // Those were taken away through the wait just now.
    takeClosedMenus();
    lease->m_count = int(transients.size());

    lease->m_active = QApplication::activeWindow();
    if (windows.isEmpty()) return;
    const qint64 beforeWithdrawal = step.timer.elapsed();
    lease->m_withdrawal = WindowSystem::current().createWithdrawal();
    phases.connections += step.timer.elapsed() - beforeWithdrawal;
    if (lease->m_withdrawal) {
        QList<quintptr> ids;
        for (QWidget *window : windows) {
            ids.append(window->winId());
            lease->m_withdrawn.append(window);
        }
        step.unmapBy = QDeadlineTimer(kUnmapTimeoutMs);
        step.returning = lease->m_withdrawal->begin(ids);
        return;
    }
    for (QWidget *window : windows) {
        lease->m_hidden.append({window, window->pos()});
        window->hide();
    }
    lease->m_count += int(windows.size());
}

void WindowStepAside::takeAwayWindows(const std::shared_ptr<Step> &step) {
    WindowWithdrawal *withdrawal = step->lease->m_withdrawal.get();
    withdrawal->takeAway(step->repaint.get());
    step->lease->m_count += withdrawal->count();
    // The window manager unmaps their frames in its own time.
    afterWait([step, withdrawal] { step->gone = withdrawal->waitGone(step->unmapBy); }, [step] { offScreen(step); });
}

void WindowStepAside::offScreen(const std::shared_ptr<Step> &step) {
    Lease *lease = step->lease.get();
    RepaintWait *repaint = step->repaint.get();
    if (lease->m_count == 0 && (step->closed == 0 || !repaint)) {
        step->repaint.reset();
        finishStep(step);
        return;
    }
    if (lease->m_count > 0) {
        liveLeases().removeIf([](const std::weak_ptr<Lease> &live) { return live.expired(); });
        liveLeases().append(step->lease);
        // Menus are override-redirect: once the server has carried out their
        // unmap (a round trip), they are off the screen.
        WindowSystem::current().syncDisplay();
    }
    step->away = step->timer.elapsed();
    step->phases.offScreen = step->away - step->phases.connections;
    step->closedJustBefore = repaint ? step->closed : 0;
    step->logged = true;
    if (!repaint) {
        finishStep(step);
        return;
    }
    // Our windows that stay below draw what was uncovered from their
    // backing stores now, so the wait sees them drawn like the rest.
    repaint->drawOwnFirst(drawOwnWindowAgain);
    afterWait([step] { step->repainted = step->repaint->waitDrawn(kRepaintTimeoutMs); }, [step] { finishStep(step); });
}

void WindowStepAside::finishStep(const std::shared_ptr<Step> &step) {
    StepQueue &queue = stepQueue();
    // The wait's connection goes back to be kept for the next capture, here.
    step->repaint.reset();
    if (step->logged) {
        QString line =
            stepAsideLogLine(step->lease->m_count, step->away, step->gone, step->repainted) + step->phases.text();
        if (step->closedJustBefore > 0) line += QStringLiteral(", %1 closed just before").arg(step->closedJustBefore);
        logg(LogArea::capture, line);
    }
    LeaseHandler then = std::move(queue.handlers.front());
    queue.handlers.pop_front();
    queue.busy = false;
    then(step->lease);
    runQueuedSteps();
}

QString WindowStepAside::stepAsideLogLine(int count, qint64 awayMs, bool gone, const RepaintOutcome &repainted) {
    QString line = QStringLiteral("own windows stepped aside — %1 %2, %3ms")
                       .arg(count)
                       .arg(count == 1 ? QStringLiteral("window") : QStringLiteral("windows"))
                       .arg(awayMs);
    if (!gone) line += QStringLiteral(", wait ran out");
    if (repainted.windows > 0) {
        line += QStringLiteral(", windows below repainted %1ms").arg(repainted.waitedMs);
        if (!repainted.complete()) {
            line += QStringLiteral(" — %1 of %2 did not repaint in time, grabbed as they are")
                        .arg(repainted.late)
                        .arg(repainted.windows);
        }
    }
    return line;
}

QString WindowStepAside::StepAsidePhases::text() const {
    return QStringLiteral(" (connections %1ms, off the screen %2ms)").arg(connections).arg(offScreen);
}

bool WindowStepAside::bringBack(QWidget *window) {
    for (const std::weak_ptr<Lease> &live : liveLeases()) {
        const std::shared_ptr<Lease> lease = live.lock();
        if (lease && !lease->m_restored && lease->m_withdrawn.contains(window) && lease->m_withdrawal &&
            lease->m_withdrawal->restoreWindow(window->winId())) {
            lease->m_withdrawn.removeAll(window);
            return true;
        }
    }
    return false;
}

bool WindowStepAside::Lease::keepsAway(const QWindow *window) const {
    if (m_restored) return false;
    for (const QPointer<QWidget> &withdrawn : m_withdrawn) {
        if (withdrawn && withdrawn->windowHandle() == window) return true;
    }
    for (const Hidden &hidden : m_hidden) {
        if (hidden.window && hidden.window->windowHandle() == window) return true;
    }
    return false;
}

WindowStepAside::Lease::~Lease() {
    restore();
}

void WindowStepAside::Lease::restore() {
    if (m_restored) return;
    m_restored = true;
    if (m_withdrawal) m_withdrawal->restore();
    for (const Hidden &hidden : m_hidden) {
        if (!hidden.window) continue;
        hidden.window->move(hidden.position);
        hidden.window->show();
    }
    if (!m_hidden.isEmpty() && m_active) {
        m_active->raise();
        m_active->activateWindow();
    }
}
