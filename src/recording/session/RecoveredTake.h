#pragma once

#include "recording/session/RecorderState.h"

#include <QSize>
#include <QString>

// A take's facts read back from its file: for a take finished after the
// application ended mid-take (nothing else of it survived), and for every
// finished take, so its notice, record and upload say what the file holds.
namespace RecoveredTake {

// The resolution label of a file of `size` pixels, as the vault gives it:
// "720p", "1080p", "1440p" or "4K" for those frames, else "440×480".
QString resolutionLabel(const QSize &size);

// The take in `file`: its resolution label, frame rate (rounded, 1 ... 240)
// and length (whole seconds, rounded); with no frame rate or length when the
// file does not say (0, as for a take whose facts are unknown).
PendingRecording describe(const QString &file);

}  // namespace RecoveredTake
