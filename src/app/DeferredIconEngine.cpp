/*
 * Passes each drawing and size query on to a real QIcon, which the first such query builds and
 * later ones reuse. The key and the null check answer without building it.
 */
#include "app/DeferredIconEngine.h"

#include <QPainter>

QIcon DeferredIconEngine::icon(std::function<QIcon()> make) {
    return QIcon(new DeferredIconEngine(std::make_shared<Made>(Made{std::move(make), std::nullopt})));
}

QIcon &DeferredIconEngine::made() {
    if (!m_made->icon) m_made->icon = m_made->make();
    return *m_made->icon;
}

void DeferredIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) {
    made().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) {
    return made().pixmap(size, mode, state);
}

QPixmap DeferredIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) {
    return made().pixmap(size, scale, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) {
    return made().actualSize(size, mode, state);
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    return made().availableSizes(mode, state);
}

QIconEngine *DeferredIconEngine::clone() const {
    // Copies the pointer to the shared holder, not the icon: if the clone is made before anything
    // is drawn, whichever copy is asked first builds the icon for both.
    return new DeferredIconEngine(m_made);
}

QString DeferredIconEngine::key() const {
    return QStringLiteral("DeferredIconEngine");
}
