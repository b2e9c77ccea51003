#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/portal/PortalRequest.h"

#include <QImage>
#include <QRect>

#include <functional>

// The whole desktop as one picture, through the portal's Screenshot
// interface without its dialog (interactive false): what a Wayland session
// lets a client read of the screen without a screen cast.
class PortalScreenshot {
public:
    struct Shot {
        QImage image;    // Format_RGB32, the desktop at the compositor's scale
        QByteArray png;  // the PNG file `image` was decoded from, if it was one
        GrabError error;
    };

    // `beforeDecode` sees the PNG file the portal handed over as soon as it
    // is read, before the picture is decoded from it.
    static Shot take(const PortalEndpoint &endpoint, int timeoutMs,
                     const std::function<void(const QByteArray &)> &beforeDecode = {});

    // `area` (X pixels, as in `bounds`) cut out of a picture of the desktop
    // that covers `bounds`, in Format_RGB32 at device pixel ratio 1. A picture
    // at another scale (a compositor that scales its outputs) is first
    // brought to the size of `bounds`. Null when `area` misses `bounds`.
    static QImage cropToArea(const QImage &desktop, const QRect &bounds, const QRect &area);
    // Whether cropToArea() gives `desktop` whole, as it is (neither cut nor
    // scaled), so the file it was read from shows exactly the result.
    static bool cropKeepsWhole(const QImage &desktop, const QRect &bounds, const QRect &area);
};
