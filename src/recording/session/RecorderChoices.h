#pragma once

#include "platform/ClientWindow.h"
#include "platform/MonitorInfo.h"
#include "platform/audio/PulseSourceList.h"
#include "platform/media/VideoDeviceProbe.h"
#include "recording/session/RecordingScope.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

class RecordingAreaPicker;
class SettingsModel;

// The values a take is started with, captured when it is requested.
struct TakeStartChoices {
    std::optional<MonitorInfo> display;
    std::optional<PulseSourceList::Source> microphone;
    QString resolution;
    int fps = 60;
};

// The choices of the next take (scope, display, window, area, microphone,
// camera, system audio, resolution, frame rate) and the lists they are made
// from. The lists are filled by RecorderDiscovery; a list that arrives keeps
// a choice that is still offered and repairs one that is gone. Main thread
// only.
class RecorderChoices : public QObject {
    Q_OBJECT
public:
    static inline const QString kAreaHint = QStringLiteral("Drag to select the recording area   •   Esc to cancel");

    RecorderChoices(SettingsModel &settings, RecordingAreaPicker &areaPicker, QObject *parent = nullptr);

    RecordingScope scope() const { return m_scope; }
    void setScope(RecordingScope scope);
    const MonitorList &displays() const { return m_displays; }
    const QList<ClientWindow> &windows() const { return m_windows; }
    const QList<PulseSourceList::Source> &microphones() const { return m_microphones; }
    const QList<VideoDeviceProbe::CaptureDevice> &cameras() const { return m_cameras; }
    const std::optional<MonitorInfo> &selectedDisplay() const { return m_selectedDisplay; }
    void setSelectedDisplay(const std::optional<MonitorInfo> &display);
    const std::optional<ClientWindow> &selectedWindow() const { return m_selectedWindow; }
    void setSelectedWindow(const std::optional<ClientWindow> &window);
    const std::optional<PulseSourceList::Source> &selectedMicrophone() const { return m_selectedMicrophone; }
    void setSelectedMicrophone(const std::optional<PulseSourceList::Source> &microphone);
    const std::optional<VideoDeviceProbe::CaptureDevice> &selectedCamera() const { return m_selectedCamera; }
    void setSelectedCamera(const std::optional<VideoDeviceProbe::CaptureDevice> &camera);
    const std::optional<QRect> &selectedArea() const { return m_selectedArea; }
    const std::optional<MonitorInfo> &selectedAreaDisplay() const { return m_selectedAreaDisplay; }
    void setSelectedArea(const std::optional<QRect> &area, const std::optional<MonitorInfo> &display);
    bool captureSystemAudio() const { return m_captureSystemAudio; }
    // Kept in the settings file ("captureSystemAudio") for the next launch.
    void setCaptureSystemAudio(bool value);
    const QString &resolution() const { return m_resolution; }
    void setResolution(const QString &resolution);
    int fps() const { return m_fps; }
    void setFps(int fps);

    // The selected area's size in pixels ("1512 × 982"); none without one.
    std::optional<QString> selectedAreaLabel() const;
    // The width a take would be written at, for the disk-space estimate.
    int estimatedRecordingWidth() const;
    // The display, microphone, resolution and frame rate chosen now.
    TakeStartChoices startChoices() const;

    // Lets the user drag out the area; a cancel keeps the earlier area.
    void pickArea();

    // Fresh lists from the system. An empty display list (unreadable)
    // changes nothing; a window or camera that is gone is let go.
    void applyDisplays(const MonitorList &displays);
    void applyWindows(const QList<ClientWindow> &windows);
    void applyMicrophones(const QList<PulseSourceList::Source> &microphones);
    void applyCameras(const QList<VideoDeviceProbe::CaptureDevice> &cameras);
    // The monitors changed: a chosen display that is gone falls back to the
    // primary one, and an area on a lost display is dropped.
    void reconcileDisplays(const MonitorList &displays);

Q_SIGNALS:
    // A list of displays, windows, microphones or cameras changed.
    void devicesChanged();
    // A choice of the next take changed.
    void choicesChanged();

private:
    SettingsModel &m_settings;
    RecordingAreaPicker &m_areaPicker;

    RecordingScope m_scope = RecordingScope::screen;
    MonitorList m_displays;
    QList<ClientWindow> m_windows;
    QList<PulseSourceList::Source> m_microphones;
    QList<VideoDeviceProbe::CaptureDevice> m_cameras;
    std::optional<MonitorInfo> m_selectedDisplay;
    std::optional<ClientWindow> m_selectedWindow;
    std::optional<PulseSourceList::Source> m_selectedMicrophone;
    std::optional<VideoDeviceProbe::CaptureDevice> m_selectedCamera;
    std::optional<QRect> m_selectedArea;
    std::optional<MonitorInfo> m_selectedAreaDisplay;
    bool m_captureSystemAudio = false;
    QString m_resolution = QStringLiteral("1080p");
    int m_fps = 60;
};
