#include "app/WindowStepAside.h"

#include "app/ShellWindow.h"
#include "platform/WindowSystem.h"
#include "platform/WindowWithdrawal.h"
#include "support/AppLog.h"

#include <QApplication>
#include <QBackingStore>
#include <QWindow>
#include <QElapsedTimer>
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

WindowStepAside::Step WindowStepAside::beginStep() {
    QElapsedTimer timer;
    timer.start();
    Step step;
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
        return step;
    }

    // What our windows uncover is drawn again by the programs below in their
    // own time; the grab waits for that (see RepaintWait).
    step.repaint = WindowSystem::current().createRepaintWait();
    RepaintWait *repaint = step.repaint.get();
    StepAsidePhases &phases = step.phases;
    phases.connections = timer.elapsed();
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
    bool gone = true;
    if (!windows.isEmpty()) {
        const qint64 beforeWithdrawal = timer.elapsed();
        lease->m_withdrawal = WindowSystem::current().createWithdrawal();
        phases.connections += timer.elapsed() - beforeWithdrawal;
        if (lease->m_withdrawal) {
            QList<quintptr> ids;
            for (QWidget *window : windows) {
                ids.append(window->winId());
                lease->m_withdrawn.append(window);
            }
            gone = lease->m_withdrawal->withdraw(ids, kUnmapTimeoutMs, repaint);
            lease->m_count += lease->m_withdrawal->count();
        } else {
            for (QWidget *window : windows) {
                lease->m_hidden.append({window, window->pos()});
                window->hide();
            }
            lease->m_count += int(windows.size());
        }
    }
    if (lease->m_count == 0 && (closed.isEmpty() || !repaint)) {
        step.repaint.reset();
        return step;
    }
    if (lease->m_count > 0) {
        liveLeases().removeIf([](const std::weak_ptr<Lease> &live) { return live.expired(); });
        liveLeases().append(step.lease);
        // Menus are override-redirect: once the server has carried out their
        // unmap (a round trip), they are off the screen.
        WindowSystem::current().syncDisplay();
    }
    step.away = timer.elapsed();
    phases.offScreen = step.away - phases.connections;
    step.gone = gone;
    step.closedJustBefore = repaint ? int(closed.size()) : 0;
    step.logged = true;
    // Our windows that stay below draw what was uncovered from their
    // backing stores now, so the wait sees them drawn like the rest.
    if (repaint) repaint->drawOwnFirst(drawOwnWindowAgain);
    return step;
}

void WindowStepAside::endStep(const Step &step, const RepaintOutcome &repainted) {
    if (!step.logged) return;
    QString line = stepAsideLogLine(step.lease->m_count, step.away, step.gone, repainted) + step.phases.text();
    if (step.closedJustBefore > 0) line += QStringLiteral(", %1 closed just before").arg(step.closedJustBefore);
    logg(LogArea::capture, line);
}

std::shared_ptr<WindowStepAside::Lease> WindowStepAside::stepAside() {
    Step step = beginStep();
    const RepaintOutcome repainted = step.repaint ? step.repaint->waitDrawn(kRepaintTimeoutMs) : RepaintOutcome();
    endStep(step, repainted);
    return step.lease;
}

void WindowStepAside::stepAsideThen(LeaseHandler then) {
    StepQueue &queue = stepQueue();
    queue.handlers.push_back(std::move(then));
    runQueuedSteps();
}

WindowStepAside::StepQueue &WindowStepAside::stepQueue() {
    static StepQueue queue;
    return queue;
}

void WindowStepAside::runQueuedSteps() {
    StepQueue &queue = stepQueue();
    while (!queue.busy && !queue.handlers.empty()) {
        queue.busy = true;
        auto step = std::make_shared<Step>(beginStep());
        if (!step->repaint) {
            finishQueuedStep(*step, RepaintOutcome());
            continue;
        }
        // The windows below draw in their own time (up to the bound): that
        // wait watches a display connection of its own on a pool thread,
        // and the lease comes back to this thread through its event loop.
        QThreadPool::globalInstance()->start([step]() mutable {
            const RepaintOutcome repainted = step->repaint->waitDrawn(kRepaintTimeoutMs);
            QMetaObject::invokeMethod(
                qApp,
                [step = std::move(step), repainted] {
                    finishQueuedStep(*step, repainted);
                    runQueuedSteps();
                },
                Qt::QueuedConnection);
        });
        return;
    }
}

void WindowStepAside::finishQueuedStep(Step &step, const RepaintOutcome &repainted) {
    StepQueue &queue = stepQueue();
    // The wait's connection goes back to be kept for the next capture, here.
    step.repaint.reset();
    endStep(step, repainted);
    LeaseHandler then = std::move(queue.handlers.front());
    queue.handlers.pop_front();
    queue.busy = false;
    then(step.lease);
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
