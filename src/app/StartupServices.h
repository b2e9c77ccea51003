#pragma once

#include <QString>

// The services the application starts at launch that live outside the shell.
class StartupServices {
public:
    virtual ~StartupServices() = default;
    // Notes the frontmost application from now on, for capture titles.
    virtual void beginSourceTracking() = 0;
    // Resumes the metadata sync queue with the account's API key.
    virtual void resumeSyncQueue(const QString &apiKey) = 0;
    // True when the metadata sync queue holds jobs from an earlier run (they
    // need the account's key soon).
    virtual bool syncQueueHasJobs() const { return false; }
    // Creates the update service, which schedules its checks.
    virtual void startUpdates() = 0;
    // Opens the Capture Vault store, which loads the vault.
    virtual void openCaptureVault() = 0;
    // Deletes temporary upload bodies left by an earlier run.
    virtual void sweepOrphanedUploadBodies() = 0;
};
