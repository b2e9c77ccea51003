#pragma once

#include "platform/dbus/StatusNotifierIcon.h"

#include <QByteArray>
#include <QDBusConnection>

class QDBusServiceWatcher;
class StatusNotifierItemAdaptor;

// One pixmap of an icon as the protocol sends it: ARGB32, big-endian.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// The tooltip: an icon name, pixmaps, a title and a text.
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

// The icon in network byte order, as the protocol wants it.
StatusNotifierPixmap statusNotifierPixmap(const QImage &image);

// The org.kde.StatusNotifierItem protocol over the session bus: the item is
// exported under a name of its own (…-PID-N) and registered with the
// org.kde.StatusNotifierWatcher service.
class DBusStatusNotifierIcon : public StatusNotifierIcon {
    Q_OBJECT
public:
    explicit DBusStatusNotifierIcon(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~DBusStatusNotifierIcon() override;

    void start() override;
    void stop() override;
    bool isRegistered() const override { return m_registered; }
    void setIcon(const QList<QImage> &sizes) override;
    void setToolTip(const QString &title, const QString &text) override;

    QString serviceName() const { return m_service; }

    // What the adaptor reads and forwards.
    const StatusNotifierPixmaps &pixmaps() const { return m_pixmaps; }
    const StatusNotifierToolTip &toolTip() const { return m_toolTip; }
    void hostAskedForMenu(int x, int y);

private:
    void registerWithWatcher();
    void setRegistered(bool registered);

    QDBusConnection m_bus;
    QString m_service;
    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    StatusNotifierPixmaps m_pixmaps;
    StatusNotifierToolTip m_toolTip;
    bool m_started = false;
    bool m_exported = false;
    bool m_registered = false;
    int m_registration = 0;  // answers to older requests are ignored
};
