#pragma once

#include <QObject>

#include <xcb/xcb.h>

#include <deque>
#include <functional>

class QSocketNotifier;

// Requests on an X connection of our own, answered without ever waiting for
// the server: the main loop watches the connection's socket, and each reply
// goes to the handler given with its request, in the order they were sent.
// Events go to `onEvent`. When the server goes away, handlers still waiting
// are dropped and nothing more arrives. The connection stays the caller's.
class XcbAsyncReplies : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(void *reply)>;  // reply null on an error
    using PropertyHandler = std::function<void(xcb_get_property_reply_t *)>;

    XcbAsyncReplies(xcb_connection_t *connection, std::function<void(xcb_generic_event_t *)> onEvent,
                    QObject *parent = nullptr);
    ~XcbAsyncReplies() override;

    // Sends what is queued and hands the reply of request `sequence` to `handler`.
    void await(unsigned int sequence, Handler handler);
    // A window's property, at most `maxLongs` 32-bit units of it.
    void getProperty(quint32 window, xcb_atom_t property, xcb_atom_t type, quint32 maxLongs, PropertyHandler handler);

private:
    struct Pending {
        unsigned int sequence = 0;
        Handler handler;
    };
    void readEvents();
    bool drainReplies();

    xcb_connection_t *m_connection;
    std::function<void(xcb_generic_event_t *)> m_onEvent;
    QSocketNotifier *m_notifier = nullptr;
    std::deque<Pending> m_pending;
};
