#pragma once

#include "recording/trim/TrimController.h"

#include <QString>

// The real services of a trim window: the Qt Multimedia preview, the
// FFmpeg export, and the file's duration and frames through our readers.
namespace TrimMediaServices {
TrimServices make(const QString &path, std::function<void(const QString &, const QString &)> notify);
}
