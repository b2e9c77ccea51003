#pragma once

// The status of the last update check, as the About window shows it.
enum class UpdateCheckStatus {
    idle,             // no check asked for since launch
    checking,         // a check is running
    upToDate,         // the last check found no newer version
    updateAvailable,  // the last check found a newer version
    failed,           // the last check stopped with an error (see UpdateManager::failureReason)
};
