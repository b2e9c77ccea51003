#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/portal/PortalRequest.h"
#include "platform/portal/PortalScreenCast.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <optional>

// One remote desktop session of the desktop portal, for the pointer and wheel
// of automatic Scroll Snips: CreateSession, SelectDevices (the pointer), the
// screen cast's SelectSources on the same session (absolute pointer motion is
// given in a shared monitor's coordinates), and Start, where the desktop asks
// the user whether to allow it. Portals from interface version 2 remember a
// granted session through a restore token; earlier ones (Debian 12's) ask
// every time. The session is closed with the object. Calls block; any one
// thread at a time.
class PortalRemoteDesktop {
public:
    enum Device : uint { keyboard = 1, pointer = 2, touchscreen = 4 };

    struct Options {
        PortalEndpoint endpoint;
        int timeoutMs = 20000;        // each step where nobody is asked
        int startTimeoutMs = 180000;  // Start, which waits on the user's answer
        QString restoreToken;         // from an earlier session (version 2 portals)
    };

    // Where motion to a desktop point goes: the stream that shows it and the
    // point in that stream's coordinates.
    struct PointerTarget {
        quint32 node = 0;
        QPointF position;
        bool operator==(const PointerTarget &) const = default;
    };

    explicit PortalRemoteDesktop(Options options);
    ~PortalRemoteDesktop();
    PortalRemoteDesktop(const PortalRemoteDesktop &) = delete;
    PortalRemoteDesktop &operator=(const PortalRemoteDesktop &) = delete;

    // Runs the handshake; false with error() set when a step fails, the
    // portal is missing, the user says no, or the pointer was not granted.
    bool open();
    GrabError error() const { return m_error; }
    // The token to keep for the next session (empty when the portal gave none).
    QString restoreToken() const { return m_restoreToken; }

    // Moves the pointer to `desktop` (the desktop's layout, as X clients on
    // the session see it); false when no shared monitor shows the point or
    // the portal refused the call.
    bool movePointer(const QPoint &desktop);
    // Turns the vertical wheel by whole clicks: positive down the page.
    bool scroll(int clicks);

    // The device types the portal offers (0: no remote desktop interface).
    static uint offeredDevices(const PortalEndpoint &endpoint, int timeoutMs);
    // The interface's version (0: none).
    static uint version(const PortalEndpoint &endpoint, int timeoutMs);
    // Where motion to `desktop` goes among `streams`: the one whose area
    // holds the point, else a lone stream that names no area (taken to lie
    // at the origin); none when no stream shows it.
    static std::optional<PointerTarget> pointerTarget(const QList<PortalScreenCast::Stream> &streams,
                                                      const QPoint &desktop);

private:
    bool handshake();
    bool step(const QString &interface, const QString &method, const QVariantList &args, const QVariantMap &options,
              int timeoutMs, QVariantMap *results);
    bool notify(const QString &method, const QVariantList &args);
    void close();

    Options m_options;
    QString m_session;
    GrabError m_error;
    QString m_restoreToken;
    QList<PortalScreenCast::Stream> m_streams;
};
