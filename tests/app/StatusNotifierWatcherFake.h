/*
 * Claims the watcher's name on the session bus and records the services that register with it.
 * start builds the object, its adaptor and the connection on a private thread and waits for the
 * outcome; stop takes them down on the same thread. Registrations arrive there while a test may
 * call items from its own thread, so a mutex guards the list.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QMutex>
#include <QStringList>
#include <QThread>

// A StatusNotifierItem watcher with a host registered, as a panel provides
// it: on its own bus connection and thread, so the application's blocking
// questions to it are answered while the test's thread waits.
class StatusNotifierWatcherFakeAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit StatusNotifierWatcherFakeAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    QStringList items() const {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service) {
        {
            // The lock ends before the signal is emitted, so a directly connected slot can call
            // items without a deadlock.
            QMutexLocker lock(&m_mutex);
            m_items << service;
        }
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

class StatusNotifierWatcherFake {
public:
    // start and stop wait for a call queued to this thread, so it must be running before either is
    // used.
    StatusNotifierWatcherFake() { m_thread.start(); }
    ~StatusNotifierWatcherFake() {
        // stop needs the thread's event loop, so it comes before quit.
        stop();
        m_thread.quit();
        m_thread.wait();
    }
    // The object and its connection are made, used and dropped on the
    // watcher's thread.
    bool start() {
        bool ok = false;
        // The blocking call keeps ok alive until the lambda has set it. Made from the watcher's
        // own thread, it would deadlock.
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, &ok] {
                m_object = new QObject;
                m_adaptor = new StatusNotifierWatcherFakeAdaptor(m_object);
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
                ok = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_object,
                                        QDBusConnection::ExportAdaptors) &&
                     bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
    void stop() {
        QMetaObject::invokeMethod(
            &m_anchor,
            [this] {
                // A stop without a start, or a second one from the destructor, does nothing.
                if (!m_object) return;
                {
                    // The inner block drops this handle before the named connection is closed.
                    QDBusConnection bus(kConnection);
                    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
                    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
                }
                QDBusConnection::disconnectFromBus(kConnection);
                // The adaptor is a child of the object and is deleted with it.
                delete m_object;
                m_object = nullptr;
                m_adaptor = nullptr;
            },
            Qt::BlockingQueuedConnection);
    }
    QStringList items() const { return m_adaptor ? m_adaptor->items() : QStringList(); }

private:
    struct Anchor : QObject {
        explicit Anchor(QThread *thread) { moveToThread(thread); }
    };
    static inline const QString kConnection = QStringLiteral("tray-test-sni-watcher");
    QThread m_thread;
    Anchor m_anchor{&m_thread};
    QObject *m_object = nullptr;
    StatusNotifierWatcherFakeAdaptor *m_adaptor = nullptr;
};
