/*
 * Matches replies to handlers through a queue kept in sending order. A request enters through
 * await(), which flushes it; readEvents(), run by the socket notifier or a zero timer, hands out
 * events and lets drainReplies() answer from the front of the queue. Requests must therefore be
 * awaited in the order they were sent.
 */
#include "platform/x11/XcbAsyncReplies.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcbext.h>

#include <cstdlib>

XcbAsyncReplies::XcbAsyncReplies(xcb_connection_t *connection, std::function<void(xcb_generic_event_t *)> onEvent,
                                 QObject *parent)
    : QObject(parent), m_connection(connection), m_onEvent(std::move(onEvent)) {
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbAsyncReplies::readEvents);
}

XcbAsyncReplies::~XcbAsyncReplies() {
    delete m_notifier;
}

void XcbAsyncReplies::await(unsigned int sequence, Handler handler) {
    m_pending.push_back({sequence, std::move(handler)});
    xcb_flush(m_connection);
    // Sending may have read replies into xcb's queue, where the socket
    // notifier cannot see them.
    QTimer::singleShot(0, this, &XcbAsyncReplies::readEvents);
}

void XcbAsyncReplies::getProperty(quint32 window, xcb_atom_t property, xcb_atom_t type, quint32 maxLongs,
                                  PropertyHandler handler) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(m_connection, 0, window, property, type, 0, maxLongs);
    await(cookie.sequence,
          [handler = std::move(handler)](void *reply) { handler(static_cast<xcb_get_property_reply_t *>(reply)); });
}

void XcbAsyncReplies::readEvents() {
    // Polling for one kind can read the socket and queue the other, so both are tried until a
    // whole pass finds neither; otherwise a reply could sit queued with no socket activity to
    // announce it.
    for (bool progress = true; progress;) {
        progress = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            progress = true;
            if (m_onEvent) m_onEvent(event);
            std::free(event);
        }
        if (drainReplies()) progress = true;
    }
    if (xcb_connection_has_error(m_connection)) {
        // The server went away: nothing new will come.
        m_notifier->setEnabled(false);
        m_pending.clear();
    }
}

bool XcbAsyncReplies::drainReplies() {
    bool any = false;
    while (!m_pending.empty()) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(m_connection, m_pending.front().sequence, &reply, &error)) break;
        // Taken off the queue first, as the handler may call await() and append to it.
        Pending done = std::move(m_pending.front());
        m_pending.pop_front();
        std::free(error);
        done.handler(reply);
        // Freed once the handler returns, so a handler must copy what it keeps.
        std::free(reply);
        any = true;
    }
    return any;
}
