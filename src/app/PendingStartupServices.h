#pragma once

#include "app/StartupServices.h"

#include <functional>

// The start-up services. Those whose modules exist are started through a
// hook set by the Application (the update service, the Capture Vault store,
// capture source tracking, the metadata sync queue, the upload body sweep);
// a step without its hook logs that it is not available in this session.
class PendingStartupServices : public StartupServices {
public:
    explicit PendingStartupServices(std::function<void()> startUpdatesHook = {},
                                    std::function<void()> openCaptureVaultHook = {},
                                    std::function<void()> beginSourceTrackingHook = {})
        : m_startUpdates(std::move(startUpdatesHook)),
          m_openCaptureVault(std::move(openCaptureVaultHook)),
          m_beginSourceTracking(std::move(beginSourceTrackingHook)) {}

    void beginSourceTracking() override;
    void resumeSyncQueue(const QString &apiKey) override;
    bool syncQueueHasJobs() const override { return syncQueueHasJobsHook && syncQueueHasJobsHook(); }
    void startUpdates() override;
    void openCaptureVault() override;
    void sweepOrphanedUploadBodies() override;

    // The upload module's start-up steps, set once it is part of the build.
    std::function<void(const QString &)> resumeSyncQueueHook;
    std::function<bool()> syncQueueHasJobsHook;
    std::function<void()> sweepOrphanedUploadBodiesHook;

private:
    std::function<void()> m_startUpdates;
    std::function<void()> m_openCaptureVault;
    std::function<void()> m_beginSourceTracking;
};
