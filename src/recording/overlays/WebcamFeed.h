#pragma once

#include "platform/media/VideoDeviceProbe.h"

#include <QImage>
#include <QObject>

// The live picture of one camera, delivered as bubble-ready squares
// (WebcamFrame::bubbleImage) on the main thread. Main thread only.
class WebcamFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts `camera`, or swaps to it; the same camera that runs already
    // is left alone.
    virtual void start(const VideoDeviceProbe::CaptureDevice &camera) = 0;
    // Stops the camera and lets the device go.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The side, in pixels, of the squares delivered from now on.
    virtual void setFrameSide(int pixels) = 0;

Q_SIGNALS:
    void frameReady(const QImage &square);
};
