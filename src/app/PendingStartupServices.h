#pragma once

#include "app/StartupServices.h"

#include <functional>

// The start-up services. Those whose modules exist are started through a
// hook set by the Application (the update service, the Capture Vault store,
// capture source tracking); the rest (metadata sync, upload bodies) log that
// they are not available in this build yet.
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
    void startUpdates() override;
    void openCaptureVault() override;
    void sweepOrphanedUploadBodies() override;

private:
    std::function<void()> m_startUpdates;
    std::function<void()> m_openCaptureVault;
    std::function<void()> m_beginSourceTracking;
};
