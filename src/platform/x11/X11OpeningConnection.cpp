#include "platform/x11/X11OpeningConnection.h"

#include <utility>

X11OpeningConnection::X11OpeningConnection(const QByteArray &displayName, Prepare prepare) {
    std::promise<X11Connection> result;
    m_opening = result.get_future();
    m_thread = std::thread(
        [displayName, prepare = std::move(prepare), notice = m_notice, result = std::move(result)]() mutable {
            X11Connection opened = X11Connection::open(displayName);
            if (opened.connection && prepare) prepare(opened);
            result.set_value(opened);
            // After the value: whoever is told may take it without waiting.
            notice.finish();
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
    m_notice.listen(context, std::move(opened));
}
