#pragma once

#include "platform/x11/OpeningNotice.h"
#include "platform/x11/X11Display.h"

#include <QByteArray>

#include <functional>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

// An X11Display that opens on a thread of its own from the moment this is
// made, so that the grabber made at launch (and the window list sharing its
// connection) do not hold up the launch while the server answers. The first
// use waits for it, at most `wait`: a server that has not answered by then
// gives a display whose error says so, and a later use waits again.
class X11DisplayOpening {
public:
    static constexpr std::chrono::milliseconds kWait{10000};

    // `displayName` empty: $DISPLAY.
    explicit X11DisplayOpening(const QByteArray &displayName, std::chrono::milliseconds wait = kWait);
    // One open already.
    explicit X11DisplayOpening(std::shared_ptr<X11Display> opened);
    ~X11DisplayOpening();  // waits for the opening thread
    X11DisplayOpening(const X11DisplayOpening &) = delete;
    X11DisplayOpening &operator=(const X11DisplayOpening &) = delete;

    // The display; check its error(). Any thread.
    std::shared_ptr<X11Display> get() const;
    // Calls `opened` on `context`'s thread through its event loop once the
    // opening has finished, whether or not it succeeded: get() then answers
    // without waiting. Not called once `context` is gone.
    void whenOpened(QObject *context, std::function<void()> opened) const {
        m_notice.listen(context, std::move(opened));
    }

private:
    OpeningNotice m_notice;
    std::shared_future<std::shared_ptr<X11Display>> m_display;
    std::chrono::milliseconds m_wait{0};
    std::thread m_thread;
};
