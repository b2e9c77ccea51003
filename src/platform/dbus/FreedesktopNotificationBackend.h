#pragma once

#include "platform/dbus/NotificationBackend.h"

#include <QDBusConnection>
#include <QObject>

// org.freedesktop.Notifications on a D-Bus connection (the session bus by
// default). "Available" means the service answers GetCapabilities. Bodies are
// escaped (& < >) when the server reads body markup, and sent as they are
// when it does not, since such a server shows the text literally.
class FreedesktopNotificationBackend : public QObject, public NotificationBackend {
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";
    static constexpr const char *kInterface = "org.freedesktop.Notifications";
    static constexpr const char *kAppName = "Quibra";
    static constexpr const char *kDesktopEntry = "com.dervan.quibra";
    static constexpr int kProbeTimeoutMs = 3000;
    static constexpr int kDeliverTimeoutMs = 10000;

    explicit FreedesktopNotificationBackend(QDBusConnection connection = QDBusConnection::sessionBus(),
                                            QObject *parent = nullptr);

    void probe(ProbeHandler handler) override;
    void deliver(const NotificationRequest &request, DeliverHandler handler) override;

    // "&", "<" and ">" as entities, for servers that read body markup.
    static QString escapeBodyMarkup(const QString &text);

private:
    QDBusConnection m_connection;
    bool m_bodyMarkup = true;  // learnt from the last probe that answered
};
