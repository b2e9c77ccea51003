#pragma once

#include "platform/WheelWatch.h"
#include "platform/x11/X11OpeningConnection.h"

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <thread>

// WheelWatch over XInput2 raw button events (buttons 4 to 7, the wheel's
// clicks up, down, left and right) on the root window, read on a thread and
// an X connection of the watcher's own: the server sends raw events beside
// the normal delivery, so nothing is grabbed. Only the master devices are
// selected, so one click is reported once. The connection starts opening
// on a thread of its own with the watcher (at launch), is taken up by the
// first watch (whose XInput check says whether there is a wheel to watch)
// and kept; the reading thread starts with the first watch, through
// LibraryLoadGate, and is kept too.
class X11WheelWatch : public WheelWatch {
public:
    // `displayName` empty: $DISPLAY.
    explicit X11WheelWatch(const QByteArray &displayName = {});
    ~X11WheelWatch() override;
    X11WheelWatch(const X11WheelWatch &) = delete;
    X11WheelWatch &operator=(const X11WheelWatch &) = delete;

    // Whether the display has XInput 2.0 or later; why not otherwise. The
    // first use waits for the connection's opening.
    bool isAvailable();
    QString unavailableReason();

    bool start(TurnHandler onTurn) override;
    void stop() override;

private:
    void select(bool raw);
    // Takes the opened connection up once; whether the wheel can be
    // watched. Under m_mutex.
    bool openLocked();
    void startReader();
    void run();

    // Set by the opening thread, read after m_opening.get().
    quint8 m_opcode = 0;
    QString m_error;
    X11OpeningConnection m_opening;
    bool m_opened = false;  // under m_mutex
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    // Written to end the reading thread's wait.
    int m_wakeFd = -1;
    std::atomic<bool> m_ending{false};
    bool m_readerAsked = false;  // under m_mutex
    std::mutex m_readerMutex;
    std::thread m_reader;  // under m_readerMutex
    std::mutex m_mutex;
    TurnHandler m_onTurn;
};
