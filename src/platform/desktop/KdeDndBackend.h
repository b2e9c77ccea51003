#pragma once

#include "platform/desktop/DndBackend.h"

#include <QDBusConnection>

#include <mutex>
#include <optional>

// KDE Plasma: the notification server's inhibitions
// (org.freedesktop.Notifications Inhibit/UnInhibit, advertised by the
// "inhibitions" capability). Its "Inhibited" property tells whether
// notifications are held back already. The server drops an inhibition when
// the connection that asked for it goes away, so a crash needs no repair.
class KdeDndBackend : public DndBackend {
public:
    static constexpr int kTimeoutMs = 5000;

    explicit KdeDndBackend(QDBusConnection connection = QDBusConnection::sessionBus());

    QString name() const override { return QStringLiteral("kde"); }
    bool persistsAfterExit() const override { return false; }
    DndAvailability availability() override;
    DndState currentState() override;
    DndResult turnOn() override;
    DndResult turnOff() override;

private:
    QDBusConnection m_connection;
    std::mutex m_mutex;
    std::optional<uint> m_cookie;  // our inhibition, while we hold one
};
