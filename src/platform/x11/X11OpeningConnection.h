#pragma once

#include "platform/x11/OpeningNotice.h"
#include "platform/x11/X11Connection.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

class QObject;

// An X connection that opens on a thread of its own from the moment this is
// made, for a watcher that is made at launch but needs its connection only
// once it is used: the launch does not wait for the server's set-up reply
// and the watcher's own checks. get() waits for the opening the first time
// (as a rule long done by then). The connection is closed with this.
class X11OpeningConnection {
public:
    // Runs on the opening thread once the connection is open, for the
    // watcher's round trips (an extension's version, the key map); what it
    // writes is seen by whoever called get().
    using Prepare = std::function<void(const X11Connection &opened)>;

    // `displayName` empty: $DISPLAY.
    explicit X11OpeningConnection(const QByteArray &displayName, Prepare prepare = {});
    ~X11OpeningConnection();
    X11OpeningConnection(const X11OpeningConnection &) = delete;
    X11OpeningConnection &operator=(const X11OpeningConnection &) = delete;

    // The connection, or a null one with why in `error`.
    const X11Connection &get();
    // The same when the opening finishes within `bound`; null otherwise
    // (the opening goes on).
    const X11Connection *waitFor(std::chrono::milliseconds bound);

    // Calls `opened` on `context`'s thread through its event loop once the
    // opening finished, whether or not it succeeded; get() then answers at
    // once. Not called once `context` is gone.
    void whenOpened(QObject *context, std::function<void()> opened);

private:
    OpeningNotice m_notice;
    std::future<X11Connection> m_opening;
    std::optional<X11Connection> m_opened;
    std::thread m_thread;
};
