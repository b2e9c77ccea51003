#pragma once

#include <QString>

// The running video upload as the shell shows it: the file's name and how
// far it got.
struct VideoUploadStatus {
    QString fileName;
    double progress = 0;  // 0…1; other values are shown clamped, non-finite as 0

    bool operator==(const VideoUploadStatus &) const = default;
};
