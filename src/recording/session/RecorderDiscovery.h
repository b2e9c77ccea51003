#pragma once

#include "platform/ClientWindow.h"
#include "platform/MonitorInfo.h"
#include "support/SerialQueue.h"

#include <QList>
#include <QObject>

#include <functional>

class RecorderChoices;
class RecordingDevices;

// Reads what can be recorded off the main thread (each read may block for a
// moment) and hands it to the main thread: the lists of the recorder's
// choices, and the targets as they are when a take starts. A read that
// finishes after this object is gone is dropped. Main thread only.
class RecorderDiscovery : public QObject {
public:
    // The monitors and (for a window take) the windows at a take's start.
    struct Targets {
        MonitorList displays;
        QList<ClientWindow> windows;
    };

    RecorderDiscovery(RecordingDevices &devices, RecorderChoices &choices, QObject *parent = nullptr);
    ~RecorderDiscovery() override;

    void refreshAll();
    void refreshDisplays();
    void refreshWindows();
    void refreshMicrophones();
    void refreshCameras();
    // Reads the monitors, and the windows when `withWindows`, for a take
    // about to start: a monitor or window chosen a while ago may have moved
    // or gone.
    void readTargets(bool withWindows, std::function<void(const Targets &)> apply);

private:
    template <typename Result>
    void discover(std::function<Result()> read, std::function<void(const Result &)> apply);

    RecordingDevices &m_devices;
    RecorderChoices &m_choices;
    // Last: destroyed first, waiting for reads under way.
    SerialQueue m_queue{QStringLiteral("com.dervan.quibra.recorder.discovery")};
};
