#include "recording/overlays/ClickAnimationManager.h"

#include "capture/DelayedTaskScheduler.h"
#include "core/SettingsModel.h"
#include "platform/ClickSource.h"
#include "recording/overlays/ClickAnimation.h"
#include "recording/overlays/ClickAnimationView.h"
#include "recording/overlays/OverlayGeometry.h"
#include "recording/overlays/OverlayWindow.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>

ClickAnimationManager::ClickAnimationManager(Services services, QObject *parent)
    : QObject(parent), m_s(std::move(services)) {}

ClickAnimationManager::~ClickAnimationManager() {
    stopMonitoring();
    for (auto &entry : m_active) delete entry.first;
}

bool ClickAnimationManager::startMonitoring() {
    if (m_monitoring) return true;
    QPointer<ClickAnimationManager> self(this);
    m_monitoring = m_s.clicks.start([self] {
        if (self) self->onPress();
    });
    if (!m_monitoring) logg(LogArea::recorder, QStringLiteral("click animations unavailable — X11:XInput2"));
    return m_monitoring;
}

void ClickAnimationManager::stopMonitoring() {
    if (!m_monitoring) return;
    m_monitoring = false;
    m_s.clicks.stop();
}

bool ClickAnimationManager::isMonitoring() const {
    return m_monitoring;
}

void ClickAnimationManager::onPress() {
    if (!m_monitoring) return;
    // Where the pointer is now, as when the press is handled.
    const std::optional<QPoint> root = m_s.clicks.pointer();
    if (!root) return;
    showClickAnimation(OverlayGeometry::fromRootPixels(*root, OverlayGeometry::qtScreenScales()));
}

void ClickAnimationManager::showClickAnimation(const QPoint &point) {
    // The choice of this moment: a change applies from the next click.
    const ClickAnimationType type = m_s.settings.clickAnimation();
    if (type == ClickAnimationType::none) return;
    if (QThread::currentThread() == thread()) {
        show(type, point);
        return;
    }
    QPointer<ClickAnimationManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, type, point] {
            if (self) self->show(type, point);
        },
        Qt::QueuedConnection);
}

void ClickAnimationManager::show(ClickAnimationType type, const QPoint &point) {
    const bool compositing = m_s.compositing ? m_s.compositing() : OverlayWindow::compositing();
    auto *view = new ClickAnimationView(type, compositing);
    view->setGeometry(OverlayGeometry::clickWindowRect(point));
    view->show();
    OverlayWindow::showOnAllDesktops(view);
    // Its life counts from here: showing a window takes a busy display
    // server a while, which would otherwise be taken off its time on screen.
    QPointer<ClickAnimationManager> self(this);
    QPointer<ClickAnimationView> window(view);
    m_active[view] =
        m_s.scheduler.schedule(std::chrono::milliseconds(ClickAnimation::durationMs(type)), [self, window] {
            if (window && self) self->finish(window);
        });
    Q_EMIT animationShown(view);
}

void ClickAnimationManager::finish(ClickAnimationView *view) {
    const auto it = m_active.find(view);
    if (it == m_active.end()) return;
    // Dropping the handle of the task that runs now is safe: schedulers
    // let their timers go later.
    m_active.erase(it);
    view->hide();
    view->deleteLater();
}

QList<ClickAnimationView *> ClickAnimationManager::activeWindows() const {
    QList<ClickAnimationView *> views;
    for (const auto &entry : m_active) views << entry.first;
    return views;
}
