#pragma once

#include "app/HotKeyRegistrar.h"
#include "app/StartupServices.h"

#include <functional>

// The start-up services whose modules are not part of the application yet
// (capture source tracking, metadata sync, the Capture Vault store, upload
// bodies, the shortcut commands). Each call logs that it is not available;
// the update service, which exists, is started through `startUpdatesHook`.
class PendingStartupServices : public StartupServices, public HotKeyRegistrar {
public:
    explicit PendingStartupServices(std::function<void()> startUpdatesHook = {})
        : m_startUpdates(std::move(startUpdatesHook)) {}

    void beginSourceTracking() override;
    void resumeSyncQueue(const QString &apiKey) override;
    void startUpdates() override;
    void openCaptureVault() override;
    void sweepOrphanedUploadBodies() override;
    void registerGlobalHotkeys() override;

private:
    std::function<void()> m_startUpdates;
};
