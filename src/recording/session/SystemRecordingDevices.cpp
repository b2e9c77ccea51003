/*
 * Passes each device query on to the platform and keeps no list of its own.
 */
#include "recording/session/SystemRecordingDevices.h"

#include "support/AppLog.h"

// `desktop` must not be null: displays() and windows() use it unchecked.
SystemRecordingDevices::SystemRecordingDevices(std::unique_ptr<DesktopWindowList> desktop)
    : m_desktop(std::move(desktop)) {}

SystemRecordingDevices::~SystemRecordingDevices() = default;

MonitorList SystemRecordingDevices::displays() {
    return m_desktop->monitors();
}

QList<ClientWindow> SystemRecordingDevices::windows() {
    return m_desktop->windows();
}

QList<PulseSourceList::Source> SystemRecordingDevices::microphones() {
    PulseSourceList::Result result = PulseSourceList::inputSources();
    // A failure is only logged, without its cause; the caller gets whatever sources the result
    // holds.
    if (!result.cause.isEmpty()) logg(LogArea::recorder, QStringLiteral("microphones unavailable — pulse:list"));
    return result.sources;
}

QList<VideoDeviceProbe::CaptureDevice> SystemRecordingDevices::cameras() {
    return VideoDeviceProbe::captureDevices();
}
