#pragma once

#include "platform/audio/PulseSourceList.h"
#include "platform/media/VideoDeviceProbe.h"
#include "platform/MonitorInfo.h"
#include "platform/ClientWindow.h"

#include <QList>

// What can be recorded and with what: monitors, windows, microphones and
// cameras. Each call asks the system afresh and may block for a moment:
// called on the recorder's discovery thread (the monitors also on the main
// thread, when the displays change).
class RecordingDevices {
public:
    virtual ~RecordingDevices() = default;
    // Empty when the display cannot be read.
    virtual MonitorList displays() = 0;
    virtual QList<ClientWindow> windows() = 0;
    virtual QList<PulseSourceList::Source> microphones() = 0;
    virtual QList<VideoDeviceProbe::CaptureDevice> cameras() = 0;
};
