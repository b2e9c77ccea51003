#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/portal/PortalRequest.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>

#include <optional>

// One screen cast session of the desktop portal: CreateSession,
// SelectSources, Start (where the desktop may ask the user which monitor or
// window to share) and OpenPipeWireRemote, which hands over the PipeWire
// connection the frames come through. The session asks to be remembered
// (persist mode 2): the token the portal gives back lets the next session
// start without asking the user again. The session is closed with the object.
class PortalScreenCast {
public:
    enum class Source : uint { monitor = 1, window = 2 };

    struct Options {
        PortalEndpoint endpoint;
        Source source = Source::monitor;
        bool withCursor = false;
        int timeoutMs = 20000;        // each step where nobody is asked
        int startTimeoutMs = 180000;  // Start, which may wait on the user's choice
        QString restoreToken;         // from an earlier session: no chooser
    };

    // One shared monitor or window: its PipeWire node and, for a monitor,
    // where it lies in the compositor's layout (empty when not told).
    struct Stream {
        quint32 node = 0;
        QRect area;
    };

    explicit PortalScreenCast(Options options);
    ~PortalScreenCast();
    PortalScreenCast(const PortalScreenCast &) = delete;
    PortalScreenCast &operator=(const PortalScreenCast &) = delete;

    // Runs the whole handshake; false with error() set when any step fails,
    // the portal is missing, or the user cancels.
    bool open();
    GrabError error() const { return m_error; }
    // The token to keep for the next session (empty when the portal gave none).
    QString restoreToken() const { return m_restoreToken; }
    const QList<Stream> &streams() const { return m_streams; }
    // The PipeWire connection's descriptor, now the caller's; -1 when none.
    int takePipeWireFd();

    // The cursor mode to ask for: drawn into the frames when wanted and
    // offered, else hidden (1 hidden, 2 embedded, 4 as metadata).
    static uint cursorMode(uint available, bool withCursor);
    // The "streams" of Start's results: a(ua{sv}).
    static QList<Stream> parseStreams(const QVariant &streams);
    // Whether the portal granted the `method` step `reply` answers; when not,
    // `error` tells why (no portal, refused, cancelled, no answer in time,
    // or the portal lacks `service`'s interface; without `service` that
    // counts as no portal).
    static bool accepted(const PortalRequest::Reply &reply, const QString &method, GrabError *error,
                         std::optional<GrabError::Service> service = GrabError::Service::screenCasts);
    // The object path the portal gives the session of `token` made over `bus`.
    static QString sessionPath(const QDBusConnection &bus, const QString &token);
    // A value of a results map, unwrapped when it arrives as a D-Bus variant.
    static QVariant plainValue(const QVariant &value);
    // The session CreateSession's results name: portals before 1.16 give it
    // as a string, later ones as an object path. Empty when there is none.
    static QString sessionHandle(const QVariantMap &results);

private:
    bool step(const QString &method, const QVariantList &args, const QVariantMap &options, int timeoutMs,
              QVariantMap *results);
    uint availableCursorModes() const;
    void close();

    Options m_options;
    QString m_session;
    GrabError m_error;
    QString m_restoreToken;
    QList<Stream> m_streams;
    int m_fd = -1;
};
