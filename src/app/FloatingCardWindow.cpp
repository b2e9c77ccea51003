#include "app/FloatingCardWindow.h"

#include "platform/WindowSystem.h"

#include <QVBoxLayout>

FloatingCardWindow::FloatingCardWindow(const QString &identifier, const QSize &size, QWidget *content)
    : QWidget(nullptr, WindowSystem::placedWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                       Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)) {
    setObjectName(identifier);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // Notification windows are kept on every desktop and above normal
    // windows by window managers that follow the freedesktop conventions.
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    resize(size);
}

void FloatingCardWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Window managers keep a window on one desktop unless asked otherwise.
    WindowSystem::current().showOnAllDesktops(winId());
}
