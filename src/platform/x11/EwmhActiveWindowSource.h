#pragma once

#include "platform/ActiveWindowSource.h"
#include "platform/x11/EwmhProperties.h"
#include "platform/x11/X11OpeningConnection.h"
#include "support/SerialQueue.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <map>
#include <memory>

class DesktopAppNames;
class XcbAsyncReplies;

// The active window of an X11 session, from the window manager's
// _NET_ACTIVE_WINDOW on the root window. Runs on an X connection of its own
// whose requests are answered asynchronously (XcbAsyncReplies), so nothing
// here ever waits for the server. For each active
// window it reads _NET_WM_PID (our pid means one of our own windows),
// _NET_WM_WINDOW_TYPE (a notice, panel or menu is no application's window),
// the title (_NET_WM_NAME, else WM_NAME) and WM_CLASS, at most 4 KiB each since
// they come from other programs, and keeps the title current while the
// window lives. Application names come from the desktop entries, looked up
// on a worker thread. The connection opens on a thread of its own from the
// moment this is made; following starts once it is open.
class EwmhActiveWindowSource : public ActiveWindowSource {
    Q_OBJECT

public:
    // `displayName` empty: $DISPLAY. `names` empty: the system's desktop entries.
    explicit EwmhActiveWindowSource(const QByteArray &displayName = {}, std::shared_ptr<DesktopAppNames> names = {},
                                    QObject *parent = nullptr);
    ~EwmhActiveWindowSource() override;

    void start() override;
    // Empty as well while the connection is still opening.
    QString unavailableReason() const override { return m_connectionError; }
    std::optional<ActiveWindow> window(quint32 id) const override;

    // The longest property value read, in bytes.
    static constexpr int kMaxPropertyBytes = 4096;

private:
    using ReplyHandler = std::function<void(xcb_get_property_reply_t *)>;
    struct Known {
        ActiveWindow info;
        quint64 lastActivation = 0;
    };
    struct Reading;

    // Takes up the opened connection (main thread).
    void connectionOpened();
    void handleEvent(xcb_generic_event_t *event);
    void getProperty(quint32 window, xcb_atom_t property, xcb_atom_t type, ReplyHandler handler);
    void internAtoms();
    void requestActiveWindow();
    void readWindow(quint32 window);
    void readTitle(quint32 window);
    void finishReading(const std::shared_ptr<Reading> &reading);
    // One of this application's own windows (a client window Qt made).
    static bool isApplicationWindow(quint32 window);
    void deliver(quint32 window, const QString &appName);
    void forgetOldClosedWindows();
    std::optional<QString> titleFrom(xcb_get_property_reply_t *reply) const;

    X11OpeningConnection m_opening;
    xcb_connection_t *m_connection = nullptr;  // m_opening's, once open
    xcb_window_t m_root = 0;
    std::unique_ptr<XcbAsyncReplies> m_replies;
    QString m_connectionError;
    xcb_atom_t m_activeAtom = 0, m_pidAtom = 0, m_netNameAtom = 0, m_utf8Atom = 0, m_typeAtom = 0;
    EwmhWindowTypes m_windowTypes;  // the standard types, interned
    bool m_started = false;
    // Whether the first active window was delivered (logged once).
    bool m_firstDelivered = false;
    std::map<quint32, Known> m_windows;
    quint64 m_activations = 0;
    const qint64 m_ownPid;
    std::shared_ptr<DesktopAppNames> m_names;  // used on m_nameQueue only
    // Last: finishes its lookups before the rest goes away.
    SerialQueue m_nameQueue{QStringLiteral("com.quibra.capturesource.names")};
};
