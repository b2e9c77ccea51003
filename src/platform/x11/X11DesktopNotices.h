#pragma once

#include "platform/DesktopNotices.h"
#include "platform/x11/X11OpeningConnection.h"

#include <QByteArray>
#include <QSet>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

class XcbAsyncReplies;

// The notification daemon's popups on an X11 desktop: mapped windows whose
// _NET_WM_WINDOW_TYPE lists _NET_WM_WINDOW_TYPE_NOTIFICATION, either
// override-redirect children of the root (notification-daemon, dunst, MATE's
// daemon) or clients the window manager manages (in _NET_CLIENT_LIST). Read
// on an X connection of its own that hears the root's children map, unmap
// and move; every reading is answered asynchronously (XcbAsyncReplies), so
// nothing waits for the server. The connection opens on a thread of its own
// from the moment this is made; the first reading follows.
class X11DesktopNotices : public DesktopNotices {
    Q_OBJECT
public:
    // `displayName` empty: $DISPLAY. `ratio`: device pixels per Qt pixel
    // (the primary screen's unless given).
    explicit X11DesktopNotices(const QByteArray &displayName = {}, std::function<qreal()> ratio = {},
                               QObject *parent = nullptr);
    ~X11DesktopNotices() override;

    QList<QRect> frames() const override;
    // The notices in root-window pixels, as last read.
    const QList<QRect> &rootFrames() const { return m_frames; }
    // Why no notices are read; empty while opening and once connected.
    QString connectionError() const { return m_connectionError; }

    // A root-window rectangle in Qt's screen coordinates at `ratio`.
    static QRect toScreenPoints(const QRect &root, qreal ratio);

private:
    struct Scan;

    // Takes up the opened connection (main thread).
    void connectionOpened();
    void handleEvent(xcb_generic_event_t *event);
    void internAtoms();
    void rescan();
    void readWindows(const std::shared_ptr<Scan> &scan);
    void finish(const std::shared_ptr<Scan> &scan);

    X11OpeningConnection m_opening;
    xcb_connection_t *m_connection = nullptr;  // m_opening's, once open
    QString m_connectionError;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::unique_ptr<XcbAsyncReplies> m_replies;
    std::function<qreal()> m_ratio;
    xcb_atom_t m_typeAtom = XCB_ATOM_NONE;
    xcb_atom_t m_noticeAtom = XCB_ATOM_NONE;
    xcb_atom_t m_clientListAtom = XCB_ATOM_NONE;
    bool m_ready = false;
    bool m_scanning = false;
    bool m_scanAgain = false;
    // The notices last read and the root children holding them (a managed
    // notice's frame), whose moves call for a new reading.
    QList<QRect> m_frames;
    QSet<xcb_window_t> m_watched;
};
