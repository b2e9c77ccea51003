/*
 * Keeps two corner windows in step with the state they display. A sync call reads its source, asks
 * origin() for a free place, then creates, moves or closes its card; a card is built on first need
 * and reused until its source has nothing to show or no place is free. A visible card is an
 * obstacle when the other is placed, so the order of the syncs decides which one stacks beside
 * which. When a desktop notice covers a card, it is moved without a sync.
 */
#include "app/FloatingCards.h"

#include "support/AppLog.h"
#include "app/FloatingCardWindow.h"
#include "core/SettingsModel.h"
#include "app/UploadProgressSource.h"
#include "app/WindowContentFactory.h"
#include "capture/QuickAccessOverlayManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

QList<ScreenArea> realScreens() {
    QList<ScreenArea> out;
    for (QScreen *screen : QGuiApplication::screens()) out.append({screen->geometry(), screen->availableGeometry()});
    return out;
}

// Clearing the pointer makes the next sync build a new window instead of reusing the closed one.
// The deletion is deferred so that a handler of the card still on the call stack can return first.
void closeAndRelease(QPointer<FloatingCardWindow> &window) {
    if (!window) return;
    window->close();
    window->deleteLater();
    window = nullptr;
}

// Moving comes before showing, so a new card does not first appear somewhere else.
void front(FloatingCardWindow *window, const QPoint &origin) {
    window->move(origin);
    window->show();
    window->raise();
}

}  // namespace

FloatingCards::FloatingCards(SettingsModel &settings, UploadProgressSource &uploads,
                             QuickAccessOverlayManager &quickAccess, WindowContentFactory &contents, QObject *parent)
    : QObject(parent),
      screens(realScreens),
      pointer([] { return QCursor::pos(); }),
      m_settings(settings),
      m_uploads(uploads),
      m_quickAccess(quickAccess),
      m_contents(contents) {}

// The card windows have no parent widget, so nothing else deletes them with this object. A
// QPointer reads null once its window is gone, and deleting null does nothing.
FloatingCards::~FloatingCards() {
    delete m_uploadWindow.data();
    delete m_quickAccessWindow.data();
}

// Tries twice: first clear of notices as well, then with only the kept-clear areas and the other
// card as obstacles. Empty means that even the second try found no place.
std::optional<QPoint> FloatingCards::origin(const QSize &size, const FloatingCardWindow *other) const {
    QList<QRect> clear = keepClear ? keepClear() : QList<QRect>();
    // Both cards go in the corner the user chose: the one placed later
    // stacks beside the one already there.
    if (other && other->isVisible()) clear.append(other->frameGeometry());
    const QList<QRect> notices = desktopNotices ? desktopNotices() : QList<QRect>();
    if (!notices.isEmpty()) {
        if (const auto clearOfNotices =
                cardOriginClearOf(m_settings.hudCorner(), screens(), pointer(), size, clear + notices))
            return clearOfNotices;
    }
    // Notices come and go: with no room beside them the card still shows.
    return cardOriginClearOf(m_settings.hudCorner(), screens(), pointer(), size, clear);
}

bool FloatingCards::coveredByANotice(const FloatingCardWindow *window) const {
    if (!window || !window->isVisible() || !desktopNotices) return false;
    const QRect frame = window->frameGeometry();
    const QList<QRect> notices = desktopNotices();
    // Sharing an edge is not covering: a notice at x 0 with width 100 ends at pixel 99 and does
    // not intersect a card that starts at x 100.
    return std::any_of(notices.begin(), notices.end(), [&](const QRect &notice) { return notice.intersects(frame); });
}

void FloatingCards::keepClearOfNotices() {
    // Moved, not shown again: the quick-access card's time keeps running.
    if (coveredByANotice(m_quickAccessWindow)) {
        // The quick-access card moves first, so the upload card below is placed against its new
        // position. Without a free place a card stays where it is.
        if (const auto at = origin(m_quickAccessWindow->size(), m_uploadWindow)) m_quickAccessWindow->move(*at);
    }
    if (coveredByANotice(m_uploadWindow)) {
        if (const auto at = origin(m_uploadWindow->size(), m_quickAccessWindow)) m_uploadWindow->move(*at);
    }
}

QString FloatingCards::whyNotShown() const {
    return screens().isEmpty() ? QStringLiteral("no screen attached") : QStringLiteral("waits for the take to end");
}

void FloatingCards::syncUploadProgressWindow() {
    if (!m_uploads.hasActiveEntry()) {
        closeAndRelease(m_uploadWindow);
        return;
    }
    // The place is needed before the window exists, so a card not built yet is measured by its
    // fixed size.
    const QSize size = m_uploadWindow ? m_uploadWindow->size() : kUploadCardSize;
    const auto at = origin(size, m_quickAccessWindow);
    if (!at) {
        logg(LogArea::app, QStringLiteral("upload card not shown — ") + whyNotShown());
        closeAndRelease(m_uploadWindow);
        return;
    }
    if (!m_uploadWindow) {
        m_uploadWindow =
            new FloatingCardWindow(QStringLiteral("upload-progress"), kUploadCardSize, m_contents.uploadCardContent());
    }
    front(m_uploadWindow, *at);
}

void FloatingCards::raiseUploadWindow() {
    if (m_uploadWindow && m_uploadWindow->isVisible()) m_uploadWindow->raise();
}

void FloatingCards::syncQuickAccessWindow() {
    if (!m_quickAccess.currentItem()) {
        closeAndRelease(m_quickAccessWindow);
        return;
    }
    const QSize size = m_quickAccessWindow ? m_quickAccessWindow->size() : kQuickAccessCardSize;
    const auto at = origin(size, m_uploadWindow);
    if (!at) {
        logg(LogArea::app, QStringLiteral("quick-access card not shown — ") + whyNotShown());
        closeAndRelease(m_quickAccessWindow);
        // The manager hears the outcome of each placement, here or through cardShown() below,
        // because only this class knows whether the card found a place.
        m_quickAccess.cardHeldBack();
        return;
    }
    if (!m_quickAccessWindow) {
        // The content's callback may outlive this object, so it holds a guarded pointer and does
        // nothing once that is null.
        QPointer<FloatingCards> self(this);
        m_quickAccessWindow = new FloatingCardWindow(QStringLiteral("quick-access"), kQuickAccessCardSize,
                                                     m_contents.quickAccessCardContent([self] {
                                                         if (self) self->annotate();
                                                     }));
    }
    front(m_quickAccessWindow, *at);
    m_quickAccess.cardShown();
}

void FloatingCards::annotate() {
    const auto &item = m_quickAccess.currentItem();
    // The current item may have gone by the time the button is pressed; then there is nothing to
    // hand over.
    if (!item || !onAnnotate) return;
    onAnnotate(item->image, item->isScrollSnip);
}
