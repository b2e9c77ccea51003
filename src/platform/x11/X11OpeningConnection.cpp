#include "platform/x11/X11OpeningConnection.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

// Who to tell once the opening thread is done; shared with that thread.
struct X11OpeningConnection::Notice {
    std::mutex mutex;
    bool finished = false;
    QObject *context = nullptr;
    std::function<void()> call;

    static void post(QObject *context, std::function<void()> call) {
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    }
    void finish() {
        std::lock_guard lock(mutex);
        finished = true;
        if (context) post(context, std::exchange(call, {}));
    }
    void listen(QObject *to, std::function<void()> opened) {
        std::lock_guard lock(mutex);
        if (finished) {
            post(to, std::move(opened));
        } else {
            context = to;
            call = std::move(opened);
        }
    }
};

X11OpeningConnection::X11OpeningConnection(const QByteArray &displayName, Prepare prepare)
    : m_notice(std::make_shared<Notice>()) {
    std::promise<X11Connection> result;
    m_opening = result.get_future();
    m_thread = std::thread(
        [displayName, prepare = std::move(prepare), notice = m_notice, result = std::move(result)]() mutable {
            X11Connection opened = X11Connection::open(displayName);
            if (opened.connection && prepare) prepare(opened);
            result.set_value(opened);
            // After the value: whoever is told may take it without waiting.
            notice->finish();
        });
}

X11OpeningConnection::~X11OpeningConnection() {
    const X11Connection &opened = get();
    m_thread.join();
    if (opened.connection) xcb_disconnect(opened.connection);
}

const X11Connection &X11OpeningConnection::get() {
    if (!m_opened) m_opened = m_opening.get();
    return *m_opened;
}

const X11Connection *X11OpeningConnection::waitFor(std::chrono::milliseconds bound) {
    if (!m_opened && m_opening.wait_for(bound) != std::future_status::ready) return nullptr;
    return &get();
}

void X11OpeningConnection::whenOpened(QObject *context, std::function<void()> opened) {
    m_notice->listen(context, std::move(opened));
}
