#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <functional>

// Runs a stand-in portal as a separate portal process would: on a thread and
// a bus connection of its own. The bus makes its helpers as children of the
// objects it serves, in the thread that registers them, so the stand-in and
// every object it serves live in that thread until it stops.
class PortalFakeThread {
public:
    // Moves `fake` and `served` to the thread and registers them there.
    bool start(QObject *fake, QObject *served, const std::function<bool()> &registerOnBus) {
        bool registered = false;
        m_thread.start();
        fake->moveToThread(&m_thread);
        served->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            fake, [&] { registered = registerOnBus(); }, Qt::BlockingQueuedConnection);
        return registered;
    }

    // Drops the bus connection `connection` in the thread, brings the objects
    // back to the main thread and ends the thread. Calls the bus has already
    // queued for the objects are delivered first, while the connection still
    // lives: a queued call dropped later answers its caller through the
    // connection as it is destroyed, and crashes once the connection is gone.
    void stop(QObject *fake, QObject *served, const QString &connection) {
        QMetaObject::invokeMethod(
            fake,
            [&] {
                QDBusConnection bus(connection);
                bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
                QCoreApplication::sendPostedEvents(served);
                QCoreApplication::sendPostedEvents(fake);
                QDBusConnection::disconnectFromBus(connection);
                served->moveToThread(QCoreApplication::instance()->thread());
                fake->moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
};
