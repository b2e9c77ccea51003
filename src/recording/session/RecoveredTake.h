#pragma once

#include "recording/session/RecorderState.h"

#include <QSize>
#include <QString>

// A take finished after the application ended mid-take: its facts are read
// back from the file, since nothing else of the take survived.
namespace RecoveredTake {

// The resolution label a take of `size` was recorded at: "720p", "1080p"
// or "4K" by its height, else "Native".
QString resolutionLabel(const QSize &size);

// The take in `file`: its resolution label, frame rate (rounded, 1 ... 240)
// and length (whole seconds, rounded); with no frame rate or length when the
// file does not say (0, as for a take whose facts are unknown).
PendingRecording describe(const QString &file);

}  // namespace RecoveredTake
