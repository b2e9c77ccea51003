#pragma once

#include "platform/media/VideoDeviceProbe.h"

#include <QList>
#include <QRect>

#include <functional>

// What a take shows on screen besides the picture it records: the
// countdown, the recording bar, the click ripples and the webcam bubble.
// Main thread only.
class RecordingOverlays {
public:
    virtual ~RecordingOverlays() = default;
    // `completion` after the last second; never when the user cancels. A
    // new countdown replaces a running one (its completion is dropped).
    virtual void runCountdown(int seconds, std::function<void()> completion) = 0;
    // Ends a countdown still on screen, dropping its completion; false when
    // none was (its last second had passed).
    virtual bool cancelCountdown() { return false; }
    virtual void showRecordingBar() = 0;
    virtual void hideRecordingBar() = 0;
    virtual void startClickMonitoring() = 0;
    virtual void stopClickMonitoring() = 0;
    virtual void showWebcamBubble(const VideoDeviceProbe::CaptureDevice &camera) = 0;
    virtual void hideWebcamBubble() = 0;
    // What other windows of ours must not cover while a take counts down,
    // starts or runs, in Qt's global coordinates: the recorded region (the
    // display, the area or the window) and the recording bar. Empty
    // outside a take.
    virtual QList<QRect> keepClear() const { return {}; }
    // Whether the countdown before a take is running (also while the
    // screen settles after its last second); `changed` is called whenever
    // that changes, the end only after the take's start has been asked for.
    virtual bool isCountingDown() const { return false; }
    virtual void onCountingDownChanged(std::function<void()> changed) { (void)changed; }
};
