#include "app/LateDeactivationGuard.h"

#include "support/AppLog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <utility>

LateDeactivationGuard::LateDeactivationGuard(QMenu &menu) : m_menu(menu) {
    m_menu.installEventFilter(this);
}

bool LateDeactivationGuard::reopens(qint64 shownMs, bool applicationActive, bool reopenedAlready) {
    // The user's own closing (a choice, Esc, a click elsewhere) comes while
    // the menu holds the keyboard and pointer: the application is active.
    return !applicationActive && !reopenedAlready && shownMs >= 0 && shownMs < kLateDeactivationMs;
}

bool LateDeactivationGuard::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &m_menu) return false;
    if (event->type() == QEvent::Show) {
        // A request of its own, not the opening again below.
        m_reopened = std::exchange(m_reopening, false);
        m_shown.start();
        m_at = m_menu.pos();
    } else if (event->type() == QEvent::Hide && m_shown.isValid()) {
        const qint64 shownMs = m_shown.elapsed();
        m_shown.invalidate();
        if (reopens(shownMs, QGuiApplication::applicationState() == Qt::ApplicationActive, m_reopened)) {
            logg(LogArea::app, QStringLiteral("menu opened again — the application's deactivation closed it %1ms "
                                              "after it opened")
                                   .arg(shownMs));
            ++m_reopenings;
            // After the closing has run its course.
            QTimer::singleShot(0, this, [this] {
                if (m_menu.isVisible()) return;
                m_reopening = true;
                m_menu.popup(m_at);
            });
        }
    }
    return false;
}
