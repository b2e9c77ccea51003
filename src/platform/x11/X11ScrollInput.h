#pragma once

#include "platform/ScrollInput.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <mutex>

// ScrollInput on an X connection of its own: XTEST for the pointer and the
// wheel (buttons 4 and 5), an InputOnly override-redirect window for the
// shield, a grab of Esc on the root window, and _NET_ACTIVE_WINDOW for the
// active window. Safe to call from one thread at a time; the connection
// itself may be used from any thread.
class X11ScrollInput : public ScrollInput {
public:
    // `displayName` empty: $DISPLAY.
    explicit X11ScrollInput(const QByteArray &displayName = {});
    ~X11ScrollInput() override;

    X11ScrollInput(const X11ScrollInput &) = delete;
    X11ScrollInput &operator=(const X11ScrollInput &) = delete;

    bool isAvailable() const override { return m_hasXTest; }
    std::optional<QPoint> pointer() override;
    void movePointer(const QPoint &root) override;
    void wheel(int clicks) override;
    void showShield(const QRect &root) override;
    bool grabEscape() override;
    bool escapePressed() override;
    void releaseEscape() override;
    quint32 activeWindow() override;
    void activateWindow(quint32 window) override;

    // The shield window (0 while none was made), for tests.
    quint32 shieldWindow() const { return m_shield; }

private:
    void sync();
    xcb_atom_t atom(const char *name);
    void drainEvents();

    std::mutex m_mutex;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_hasXTest = false;
    xcb_window_t m_shield = 0;
    bool m_shieldMapped = false;
    xcb_keycode_t m_escape = 0;
    bool m_escapeGrabbed = false;
    bool m_escapeSeen = false;
};
