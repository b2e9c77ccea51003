#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/x11/X11Display.h"

#include <QByteArray>

#include <functional>
#include <memory>

// ScreenGrabber over an X connection of its own: MIT-SHM grabs with an
// xcb_get_image fallback, XFixes for the pointer, RandR for the monitors and
// XComposite for single windows.
class X11ScreenGrabber : public ScreenGrabber {
public:
    // The device pixel ratio for pictures of a monitor.
    using RatioLookup = std::function<qreal(const MonitorInfo &)>;

    struct Options {
        QByteArray displayName;    // empty: $DISPLAY
        bool sharedMemory = true;  // false forces xcb_get_image (tests)
        RatioLookup ratio;         // empty: what Qt's screens say (see qtScreenRatios)
    };

    X11ScreenGrabber();
    explicit X11ScreenGrabber(Options options);
    ~X11ScreenGrabber() override;

    MonitorList monitors() override;
    QImage grab(const GrabTarget &target, bool withCursor = false) override;
    std::unique_ptr<FrameStream> openStream(const GrabTarget &target, bool withCursor) override;
    GrabError lastError() const override { return m_error; }
    // Streams are the display's own memory and connection: nobody is asked.
    bool opensStreamsSilently() const override { return true; }

    const std::shared_ptr<X11Display> &display() const { return m_display; }

    // The ratios of the running application's screens, matched by name,
    // read once now so the lookup may run on any thread later; 1 without a
    // GUI application. Call it on the main thread.
    static RatioLookup qtScreenRatios();

private:
    std::unique_ptr<FrameStream> makeStream(const GrabTarget &target, bool withCursor);

    Options m_options;
    std::shared_ptr<X11Display> m_display;
    GrabError m_error;
};
