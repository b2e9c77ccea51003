#pragma once

#include "platform/DisplayAccessProbe.h"

#include <mutex>

struct xcb_connection_t;
struct xcb_screen_t;

// On X11 any client that can connect may read the root window and, with the
// XTEST extension, post input.
//
// The screen is asked at every capture, on the capture's path: that check
// goes over one connection kept open (as the grabs' own is), not a new one
// each time, whose set-up in the X server costs tens of milliseconds on a
// busy display. It is opened again when it broke or another display is
// asked. Checks may come from any thread.
class X11DisplayAccessProbe : public DisplayAccessProbe {
public:
    X11DisplayAccessProbe() = default;
    ~X11DisplayAccessProbe() override;
    X11DisplayAccessProbe(const X11DisplayAccessProbe &) = delete;
    X11DisplayAccessProbe &operator=(const X11DisplayAccessProbe &) = delete;

    Result screenReadable(const QByteArray &displayName) override;
    Result inputInjection(const QByteArray &displayName) override;

private:
    void closeConnection();

    std::mutex m_mutex;
    QByteArray m_displayName;
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
};
