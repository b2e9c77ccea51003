#pragma once

#include "platform/MonitorInfo.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

// What to grab: an area of the root window in pixels (a monitor, part of
// one, or the whole desktop), or one window by its id.
struct GrabTarget {
    enum class Kind { area, window };

    Kind kind = Kind::area;
    QRect area;          // root-window pixels, for Kind::area
    quint32 window = 0;  // for Kind::window

    static GrabTarget ofArea(const QRect &rootPixels) { return {Kind::area, rootPixels, 0}; }
    static GrabTarget ofWindow(quint32 id) { return {Kind::window, {}, id}; }
    bool operator==(const GrabTarget &) const = default;
};

// Why a grab gave no image.
struct GrabError {
    enum class Code {
        none,
        noDisplay,          // no connection to the display server
        outsideScreen,      // the area does not overlap the screen
        windowGone,         // the window does not exist, or is not shown
        unsupportedFormat,  // the screen's pixel layout is not 32-bit true colour
        failed,             // any other refusal of the display server
        refused,            // the desktop said no (a portal; `xError` holds its response)
        timedOut,           // the desktop did not answer in time (a portal)
        notOffered,         // the desktop answers but lacks the service (`xError` holds which Service)
    };
    // What a desktop that answers may still lack (Code::notOffered).
    enum class Service { screenshots = 1, screenCasts = 2 };
    Code code = Code::none;
    int xError = 0;  // the display server's error code (a portal's response), when it sent one
    QString cause;   // for the log; never user text

    bool ok() const { return code == Code::none; }
};

// Pictures of the whole desktop at one instant, for an area-selection
// overlay: `image` covers `bounds` (the union of the monitors).
struct DesktopSnapshot {
    QImage image;
    QRect bounds;
    MonitorList monitors;
};

// A translucent colour laid over a rectangle of a window's pixels.
struct FrameShade {
    QRect area;  // window pixels
    QColor colour;
    bool operator==(const FrameShade &) const = default;
};

// Repeated grabs of one target that reuse their buffers and their server
// resources: the recording and scroll-capture path. Used from one thread.
class FrameStream {
public:
    virtual ~FrameStream() = default;

    // The next picture of the target, in Format_RGB32 (B, G, R, X bytes in
    // memory) at device pixel ratio 1. The image shares memory with the
    // stream: it stays valid until the next call or the stream's end; copy()
    // it to keep it. A null image means the grab failed (see lastError()).
    // A window that changes size gives images of its new size.
    virtual QImage grabFrame() = 0;
    virtual GrabError lastError() const = 0;

    // Points the stream at another area of what it already shows, so
    // alternating grabs of two areas of one monitor share one stream (a
    // desktop's screen cast is costly to start and may ask the user). False
    // when it cannot: the caller opens a stream for the new area.
    virtual bool retarget(const QRect &area) {
        Q_UNUSED(area);
        return false;
    }
    // For a stream that receives pictures as the screen changes (a
    // desktop's screen cast sends one only when something on the monitor
    // changed): the number of the newest picture received, which later ones
    // exceed. Nullopt for a stream that takes its picture at each grab.
    virtual std::optional<quint64> newestFrame() const { return std::nullopt; }
    // Waits up to `timeoutMs` for a picture numbered after `mark` (see
    // newestFrame()); false when none came in time or the stream ended.
    virtual bool waitForFrameAfter(quint64 mark, int timeoutMs) {
        Q_UNUSED(mark);
        Q_UNUSED(timeoutMs);
        return false;
    }
    // Whether the stream is open and well but has sent no picture yet (a
    // desktop's screen cast whose first frame is late on a loaded machine):
    // a grabFrame() that failed then may still be followed by pictures, and
    // waitForFrameAfter(0, …) waits for the first. False once a picture
    // came, and for a stream that ended or failed.
    virtual bool awaitingFirstFrame() const { return false; }
    // Does the costly one-time part of the first grab ahead of it, holding
    // no picture the caller can see; returns at once (the work may finish in
    // the background). Nothing to do by default.
    virtual void prepare() {}
    // Draws `source` (pixels of the last frame) at the top left of the
    // native window `window`, with `shades` blended over it in order, on the
    // display server's side, so a window just shown holds the frozen frame
    // before its own first paint arrives. False when the backend cannot (the
    // window then shows what it paints itself, as usual).
    virtual bool showLastFrame(quint32 window, const QRect &source, const QList<FrameShade> &shades) {
        Q_UNUSED(window);
        Q_UNUSED(source);
        Q_UNUSED(shades);
        return false;
    }
};

// Still pictures of the screen. Images come in Format_RGB32 (or
// Format_ARGB32_Premultiplied for a window with an alpha channel) with a
// device pixel ratio that matches the monitor they show, so a grab of a
// scaled monitor reads back in device-independent pixels. An instance owns
// its own display connection and is used from one thread at a time; the
// backend may be replaced by a fake in tests.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;

    // The monitors, primary first (see MonitorLayout::normalized).
    virtual MonitorList monitors() = 0;
    // A new picture of `target`; `withCursor` draws the pointer into it.
    // Areas are clipped to the screen. Null on failure (see lastError()).
    virtual QImage grab(const GrabTarget &target, bool withCursor = false) = 0;
    // A stream of pictures of `target`; null when the target cannot be
    // grabbed at all (see lastError()).
    virtual std::unique_ptr<FrameStream> openStream(const GrabTarget &target, bool withCursor) = 0;
    virtual GrabError lastError() const = 0;
    // Whether openStream() goes unnoticed by the user, so a stream may be
    // opened ahead of need. False where opening asks the desktop (a screen
    // cast through a portal shows a dialog).
    virtual bool opensStreamsSilently() const { return false; }
    // Calls `ready` on `context`'s thread through its event loop once the
    // grabber can answer without waiting for the display server to set up
    // its connection (a server slow to answer holds the first grab until it
    // has, or until the grabber gives up on it); on a later turn where there
    // is nothing to wait for. Not called once `context` is gone.
    virtual void whenReady(QObject *context, std::function<void()> ready);

    // The file the last grab()'s picture was decoded from, when the desktop
    // handed one over (a portal's PNG) that shows exactly that picture, uncut
    // and unscaled: a caller may keep it rather than encode the picture
    // again. Empty for pictures read as pixels, and after a failed grab.
    virtual QByteArray lastGrabFile() const { return {}; }

    // The PNG file a grab's picture is about to be decoded from, as the
    // desktop handed it over, with the picture's size (from the file's
    // header) and its monitor's pixel ratio.
    struct GrabFile {
        QByteArray png;
        QSize pixels;
        qreal ratio = 1.0;
    };
    using FileHandler = std::function<void(const GrabFile &)>;
    // Called on the grabbing thread during grab(), before the decode, when
    // the picture will be the whole file uncut and unscaled (see
    // lastGrabFile()), so the caller can keep the file while the picture is
    // decoded. Empty: none. Backends that read pixels never call it.
    void setFileHandler(FileHandler handler) { m_fileHandler = std::move(handler); }

    // The primary monitor as a picture; null without monitors.
    QImage grabFullDisplay(bool withCursor = false);
    // Every monitor in one grab, for a frozen selection overlay.
    DesktopSnapshot grabAllMonitors();

protected:
    const FileHandler &fileHandler() const { return m_fileHandler; }

private:
    FileHandler m_fileHandler;
};
