/*
 * Runs each device read on a queue and passes its result to RecorderChoices, or to the caller of
 * readTargets, on the main thread. All reads go through discover, which pairs a read function for
 * the worker with an apply function for the main thread. The refresh methods do not wait for their
 * lists, and each list is applied on its own once its read has ended.
 */
#include "recording/session/RecorderDiscovery.h"

#include "recording/session/RecorderChoices.h"
#include "recording/session/RecordingDevices.h"
#include "recording/session/RecordingTargets.h"

#include <QCoreApplication>
#include <QPointer>

#include <unistd.h>

RecorderDiscovery::RecorderDiscovery(RecordingDevices &devices, RecorderChoices &choices, QObject *parent)
    : QObject(parent), m_devices(devices), m_choices(choices) {}

RecorderDiscovery::~RecorderDiscovery() = default;

template <typename Result>
void RecorderDiscovery::discover(std::function<Result()> read, std::function<void(const Result &)> apply) {
    // The result is posted to the application object, so the worker need not touch this one. self
    // is tested on the main thread just before apply, because the refresh methods' apply lambdas
    // use this.
    QPointer<RecorderDiscovery> self(this);
    m_queue.async([self, read = std::move(read), apply = std::move(apply)] {
        Result result = read();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, apply, result = std::move(result)] {
                if (self) apply(result);
            },
            Qt::QueuedConnection);
    });
}

void RecorderDiscovery::refreshAll() {
    refreshDisplays();
    refreshMicrophones();
    refreshCameras();
    refreshWindows();
}

void RecorderDiscovery::refreshDisplays() {
    // The read captures the devices pointer and not this, so RecordingDevices must outlive the
    // reads in the queue.
    RecordingDevices *devices = &m_devices;
    discover<MonitorList>([devices] { return devices->displays(); },
                          [this](const MonitorList &displays) { m_choices.applyDisplays(displays); });
}

void RecorderDiscovery::refreshWindows() {
    RecordingDevices *devices = &m_devices;
    const qint64 ownPid = ::getpid();
    discover<QList<ClientWindow>>(
        [devices, ownPid] { return RecordingTargets::offeredWindows(devices->windows(), ownPid); },
        [this](const QList<ClientWindow> &windows) { m_choices.applyWindows(windows); });
}

void RecorderDiscovery::refreshMicrophones() {
    RecordingDevices *devices = &m_devices;
    discover<QList<PulseSourceList::Source>>(
        [devices] { return devices->microphones(); },
        [this](const QList<PulseSourceList::Source> &microphones) { m_choices.applyMicrophones(microphones); });
}

void RecorderDiscovery::refreshCameras() {
    RecordingDevices *devices = &m_devices;
    discover<QList<VideoDeviceProbe::CaptureDevice>>(
        [devices] { return devices->cameras(); },
        [this](const QList<VideoDeviceProbe::CaptureDevice> &cameras) { m_choices.applyCameras(cameras); });
}

void RecorderDiscovery::readTargets(bool withWindows, std::function<void(const Targets &)> apply) {
    RecordingDevices *devices = &m_devices;
    discover<Targets>(
        [devices, withWindows] {
            // An empty window list may just mean that windows were not asked for; those read here
            // do not pass through offeredWindows as in refreshWindows.
            return Targets{devices->displays(), withWindows ? devices->windows() : QList<ClientWindow>()};
        },
        std::move(apply));
}
