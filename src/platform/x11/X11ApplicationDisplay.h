#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

#include <xcb/xcb.h>

#include <map>
#include <optional>
#include <vector>

// The application's own X connection (the one Qt draws through) and what our
// requests on it keep needing, kept so that asking again costs no wait for
// the server: atoms (fixed while the connection lives), the window manager's
// _NET_SUPPORTED list (until the root's property says it changed), and the
// server's time through Qt, which asks on this connection instead of a new
// one. Main thread only.
class X11ApplicationDisplay : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Null when the application does not run on X11 (or its connection broke).
    static X11ApplicationDisplay *instance();

    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // The atom named `name`, created when the server has none yet;
    // XCB_ATOM_NONE only when the server does not answer.
    xcb_atom_t atom(const char *name);
    // Interns every name in one round trip (those not known yet).
    void preloadAtoms(std::initializer_list<const char *> names);
    // Whether the window manager lists `wanted` in _NET_SUPPORTED.
    bool windowManagerSupports(xcb_atom_t wanted);
    // The X server's time now (a round trip on this connection);
    // XCB_CURRENT_TIME when Qt can't tell.
    xcb_timestamp_t serverTime() const;

    // How often _NET_SUPPORTED was read from the server, for tests.
    int supportedReads() const { return m_supportedReads; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11ApplicationDisplay(xcb_connection_t *connection, xcb_window_t root, QObject *parent);
    ~X11ApplicationDisplay() override;

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    std::map<QByteArray, xcb_atom_t> m_atoms;
    xcb_atom_t m_netSupported = XCB_ATOM_NONE;
    xcb_atom_t m_supportingWmCheck = XCB_ATOM_NONE;
    std::optional<std::vector<xcb_atom_t>> m_supported;
    int m_supportedReads = 0;
};
