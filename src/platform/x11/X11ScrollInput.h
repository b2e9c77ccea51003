#pragma once

#include "platform/ScrollInput.h"
#include "platform/x11/X11OpeningConnection.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <mutex>

// ScrollInput on an X connection of its own: XTEST for the pointer and the
// wheel (buttons 4 and 5), an InputOnly override-redirect window for the
// shield, a grab of Esc on the root window, and _NET_ACTIVE_WINDOW for the
// active window. Safe to call from one thread at a time; the connection
// itself may be used from any thread. The connection starts opening on a
// thread of its own as this is made (at launch) and is taken up by the
// first call.
class X11ScrollInput : public ScrollInput {
public:
    // `displayName` empty: $DISPLAY.
    explicit X11ScrollInput(const QByteArray &displayName = {});
    ~X11ScrollInput() override;

    X11ScrollInput(const X11ScrollInput &) = delete;
    X11ScrollInput &operator=(const X11ScrollInput &) = delete;

    bool isAvailable() const override;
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
    // Takes the opened connection up once. Under m_mutex.
    void openLocked() const;
    void sync();
    xcb_atom_t atom(const char *name);
    void drainEvents();

    // Set by the opening thread, read after m_opening.get().
    bool m_openedWithXTest = false;
    xcb_keycode_t m_escape = 0;
    mutable X11OpeningConnection m_opening;
    mutable std::mutex m_mutex;
    // From the opened connection, once taken up (null where it failed).
    mutable bool m_opened = false;
    mutable xcb_connection_t *m_connection = nullptr;
    mutable xcb_window_t m_root = 0;
    mutable bool m_hasXTest = false;
    xcb_window_t m_shield = 0;
    bool m_shieldMapped = false;
    bool m_escapeGrabbed = false;
    bool m_escapeSeen = false;
};
