/*
 * Brings each notice to the manager's thread, queues it while notices are held, and otherwise asks
 * the backend whether the notification service is available. The answer picks the route: delivery
 * when it is, the fallback signals for a critical notice when it is not, and nothing for other
 * notices. m_holding and m_waiting have no lock, so code that touches them must run on the
 * manager's thread.
 */
#include "core/NotificationManager.h"

#include "core/OwnNoticeTexts.h"

#include "support/AppLog.h"
#include "platform/dbus/NotificationBackend.h"
#include "support/SharedInstance.h"

#include <QPointer>
#include <QThread>

#include <utility>

namespace {}

NotificationManager::NotificationManager(std::unique_ptr<NotificationBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)) {}

NotificationManager::~NotificationManager() {
    forgetShared(this);
}

QString NotificationManager::fallbackText(const QString &title, const QString &body) {
    return title + QStringLiteral(" — ") + body;
}

template <typename F>
void NotificationManager::runHere(F &&work) {
    // On the manager's own thread the work runs before this returns; from another thread it runs
    // later, which is why callers capture their arguments by value.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::forward<F>(work), Qt::QueuedConnection);
}

void NotificationManager::send(const QString &title, const QString &body, bool sound, bool critical) {
    runHere([this, title, body, sound, critical] { sendHere(title, body, sound, critical); });
}

void NotificationManager::sendWhile(const QString &title, const QString &body, bool sound,
                                    std::function<bool()> stillTrue) {
    runHere([this, title, body, sound, stillTrue = std::move(stillTrue)] {
        // While holding, the condition is stored untested and checked at the release; otherwise it
        // is checked here. An empty condition counts as true.
        if (m_holding) {
            m_waiting.push_back({title, body, sound, stillTrue});
        } else if (!stillTrue || stillTrue()) {
            sendHere(title, body, sound, false);
        }
    });
}

void NotificationManager::holdNotices() {
    m_holding = true;
}

void NotificationManager::releaseHeldNotices() {
    // Cleared before the loop, or sendHere() would put each notice straight back into m_waiting.
    m_holding = false;
    // The exchange empties m_waiting first, so a notice added while the loop runs does not change
    // the list being walked.
    for (const WaitingNotice &notice : std::exchange(m_waiting, {})) {
        if (notice.stillTrue && !notice.stillTrue()) continue;
        sendHere(notice.title, notice.body, notice.sound, false);
    }
}

void NotificationManager::sendHere(const QString &title, const QString &body, bool sound, bool critical) {
    if (m_holding && !critical) {
        m_waiting.push_back({title, body, sound, {}});
        return;
    }
    // The answer may arrive after the manager is gone; the QPointer is then null and the notice is
    // dropped.
    QPointer<NotificationManager> self(this);
    m_backend->probe([self, title, body, sound, critical](const NotificationServerStatus &status) {
        if (!self) return;
        if (status.available)
            self->deliver(title, body, sound);
        else if (critical)
            self->fallback(title, body);
    });
}

void NotificationManager::requestPermission(std::function<void(bool)> completion) {
    runHere([this, completion = std::move(completion)] {
        m_backend->probe([completion](const NotificationServerStatus &status) {
            if (!status.available)
                logg(LogArea::app, QStringLiteral("notification authorization failed — ") +
                                       safeLogDescription(status.error.domain, status.error.code));
            if (completion) completion(status.available);
        });
    });
}

void NotificationManager::deliver(const QString &title, const QString &body, bool sound) {
    // On screen in a moment: a capture taken meanwhile is not named after it.
    OwnNoticeTexts::remember(title, body);
    // Guards only the signal: a refused delivery is logged even when the manager no longer exists.
    QPointer<NotificationManager> self(this);
    m_backend->deliver({title, body, sound}, [self](const std::optional<NotificationError> &error) {
        // The service refused this one notice: logged only, no fallback, as
        // the desktop itself works.
        if (error) {
            logg(LogArea::app,
                 QStringLiteral("notification delivery failed — ") + safeLogDescription(error->domain, error->code));
        } else if (self) {
            Q_EMIT self->noticeShown();
        }
    });
}

void NotificationManager::fallback(const QString &title, const QString &body) {
    // Both signals carry the same notice, so a receiver that shows both would show it twice.
    Q_EMIT criticalNotice(title, body);
    Q_EMIT criticalFallback(fallbackText(title, body));
}
