#pragma once

#include <QImage>
#include <QRect>

#include <functional>
#include <optional>

// The still captures the capture commands start: the whole display, an area
// the user selects, and the clipboard's image. Main thread only.
class ScreenshotService {
public:
    virtual ~ScreenshotService() = default;
    // Grabs the main display and returns at once; `completion` runs once,
    // on the main thread, with nullopt when nothing was captured, and with
    // the PNG file the desktop gave the picture in when it can be kept as
    // the capture's file (else empty; see ScreenGrabber::lastGrabFile).
    virtual void captureFullDisplay(std::function<void(std::optional<QImage>, QByteArray)> completion) = 0;
    // Lets the user select an area and returns at once; `completion` runs
    // exactly once, later on the main thread, with the image or nullopt when
    // the selection was cancelled or failed.
    virtual void capturePartial(std::function<void(std::optional<QImage>)> completion) = 0;
    // Where the area of the last capturePartial() image lay on the desktop,
    // in its pixels; none when unknown.
    virtual std::optional<QRect> lastSelectedArea() const = 0;
    // Reads the clipboard's image and returns at once; `completion` runs
    // once, on the main thread (later, or before this returns), with
    // nullopt when it holds none.
    virtual void imageFromClipboard(std::function<void(std::optional<QImage>)> completion) = 0;
};
