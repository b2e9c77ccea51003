#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11DisplayOpening.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>

// ScreenGrabber over an X connection of its own: MIT-SHM grabs with an
// xcb_get_image fallback, XFixes for the pointer, RandR for the monitors and
// XComposite for single windows. The connection opens on a thread of its
// own from the moment this is made; the first grab waits for it (at most
// Options::openingWait) and fails with a noDisplay error saying so when the
// server has not answered by then.
class X11ScreenGrabber : public ScreenGrabber {
public:
    // The device pixel ratio for pictures of a monitor.
    using RatioLookup = std::function<qreal(const MonitorInfo &)>;

    struct Options {
        QByteArray displayName;    // empty: $DISPLAY
        bool sharedMemory = true;  // false forces xcb_get_image (tests)
        RatioLookup ratio;         // empty: what Qt's screens say (see qtScreenRatios)
        std::chrono::milliseconds openingWait = X11DisplayOpening::kWait;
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
    // Once the connection has opened, or failed to.
    void whenReady(QObject *context, std::function<void()> ready) override {
        m_opening->whenOpened(context, std::move(ready));
    }

    // Waits for the connection like a grab.
    std::shared_ptr<X11Display> display() const { return m_opening->get(); }
    // The connection while it opens, for others sharing it without waiting.
    const std::shared_ptr<X11DisplayOpening> &displayOpening() const { return m_opening; }

    // The ratios of the running application's screens, matched by name,
    // read once now so the lookup may run on any thread later; 1 without a
    // GUI application. Call it on the main thread.
    static RatioLookup qtScreenRatios();

private:
    std::unique_ptr<FrameStream> makeStream(const GrabTarget &target, bool withCursor);

    Options m_options;
    std::shared_ptr<X11DisplayOpening> m_opening;
    GrabError m_error;
};
