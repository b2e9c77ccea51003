#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/portal/PortalRequest.h"
#include "platform/portal/PortalScreenCast.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

// ScreenGrabber of a Wayland session (a stream of window 0 is a cast of the
// window the user picks in the portal's chooser; other windows are the X
// server's): the compositor shows X clients only
// their own windows, so pictures of areas and monitors come from the
// desktop portal's screenshots, cut to the area asked for. The monitor
// layout and single windows (which are X clients' windows) still come from
// the X server our windows live on (Xwayland), whose coordinates are the
// compositor's layout.
class PortalScreenGrabber : public ScreenGrabber {
public:
    using RatioLookup = std::function<qreal(const MonitorInfo &)>;
    // Told on the grabbing thread when the portal is missing or says no.
    using RefusalHandler = std::function<void(const GrabError &)>;

    // Streams of areas (recordings, Scroll Snip frames) through the portal's
    // screen casts. The token that spares the user the chooser next time is
    // read and kept through `token` and `keepToken`; window casts keep one
    // of their own, so a monitor's grant never answers for a window's.
    struct ScreenCasts {
        bool enabled = false;  // off: streams are one screenshot a frame
        std::function<QString()> token;
        std::function<void(const QString &)> keepToken;
        std::function<QString()> windowToken;
        std::function<void(const QString &)> keepWindowToken;
        int startTimeoutMs = 180000;  // the user may be choosing a monitor
        int firstFrameTimeoutMs = 10000;
        // After a cast the desktop refused (or the user cancelled), streams
        // are screenshots for this long rather than asking again at once:
        // a caller that reopens its stream for every frame would otherwise
        // put the chooser up again and again.
        int stillsAfterRefusalMs = 60000;
    };

    struct Options {
        std::shared_ptr<ScreenGrabber> layout;  // monitors and window grabs
        RatioLookup ratio;                      // empty: 1
        PortalEndpoint endpoint;
        int timeoutMs = 20000;  // the portal may ask the user first
        RefusalHandler refused;
        ScreenCasts casts;
    };

    explicit PortalScreenGrabber(Options options);

    MonitorList monitors() override;
    QImage grab(const GrabTarget &target, bool withCursor = false) override;
    std::unique_ptr<FrameStream> openStream(const GrabTarget &target, bool withCursor) override;
    GrabError lastError() const override { return m_error; }
    QByteArray lastGrabFile() const override { return m_file; }

    // A refusal the user should hear of: no portal, or the portal said no.
    static bool isRefusal(const GrabError &error);

private:
    friend class PortalStillStream;
    // The area now, cut from a new screenshot of the desktop.
    // `file` gets the portal's PNG when the picture is the whole of it; the
    // file handler sees it then before the decode, with `ratio`.
    QImage grabArea(const QRect &area, GrabError &error, QByteArray *file = nullptr, qreal ratio = 1.0);
    std::unique_ptr<FrameStream> openCast(PortalScreenCast::Source source, const QRect &area, bool withCursor);

    Options m_options;
    GrabError m_error;
    QByteArray m_file;            // see lastGrabFile()
    QElapsedTimer m_castRefused;  // valid once a cast was refused
};
