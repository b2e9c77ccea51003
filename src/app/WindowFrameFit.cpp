/*
 * Each watcher is a child of its window and tries the same fit from the window's events and from a
 * timer, whichever first finds a frame. Success or the poll limit ends both and deletes the
 * watcher.
 */
#include "app/WindowFrameFit.h"

#include "app/ShellGeometry.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

WindowFrameFit::WindowFrameFit(QWidget *window) : QObject(window), m_window(window), m_poll(new QTimer(this)) {
    window->installEventFilter(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, [this] {
        // Sixty polls 50 ms apart give up after about 3 seconds, as for a frameless window, whose
        // margins stay null.
        if (fit() || ++m_polls >= kPollLimit) finish();
    });
    m_poll->start();
}

void WindowFrameFit::finish() {
    m_poll->stop();
    m_window->removeEventFilter(this);
    // Deferred, because this runs inside the watcher's own timer or event handler.
    deleteLater();
}

void WindowFrameFit::keepOnScreen(QWidget *window) {
    if (!window || window->findChild<WindowFrameFit *>(QString(), Qt::FindDirectChildrenOnly)) return;
    new WindowFrameFit(window);
}

bool WindowFrameFit::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        if (fit()) finish();
    }
    return QObject::eventFilter(watched, event);
}

bool WindowFrameFit::fit() {
    const QWindow *handle = m_window->windowHandle();
    if (!handle || !m_window->isVisible() || m_window->isMaximized() || m_window->isFullScreen()) return false;
    const QMargins margins = handle->frameMargins();
    if (margins.isNull()) return false;  // not framed yet
    const QScreen *screen = m_window->screen();
    if (!screen) return false;
    const QRect content = m_window->geometry();
    const QRect fitted = contentFittedWithFrame(content, margins, screen->availableGeometry());
    if (fitted != content) {
        // The minimum drops first, or Qt would hold the new geometry to it: 720×640 fitted to
        // 720×600 becomes 720×600.
        m_window->setMinimumSize(m_window->minimumSize().boundedTo(fitted.size()));
        m_window->setGeometry(fitted);
    }
    return true;
}
