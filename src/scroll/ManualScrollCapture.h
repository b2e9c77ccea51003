#pragma once

#include "scroll/CaptureContext.h"
#include "scroll/ScrollOutcome.h"

#include <QImage>
#include <QRectF>

#include <functional>

// Manual capture: the user scrolls the page under an outlined area while
// frames are kept, and Done stitches them. The Scroll Snip engine starts it
// for the mode "Manual Scroll" and as the fallback of automatic capture.
// Main thread only.
class ManualScrollCapture {
public:
    using Progress = std::function<void(int kept, int total)>;
    using Completion = std::function<void(ScrollOutcome<QImage>)>;
    struct Request {
        CaptureContext context;
        // Global top-left coordinates, points.
        QRectF captureRect;
        // The window the user wants captured (it gets the keyboard and the
        // wheel back at Start Capture); 0 when unknown.
        quint32 targetWindow = 0;
        // When the Scroll Snip began, on the capture's clock (seconds).
        double snipStart = 0.0;
    };
    virtual ~ManualScrollCapture() = default;
    // Returns at once; `completion` runs once, later on the main thread.
    virtual void start(const Request &request, Progress progress, Completion completion) = 0;
};
