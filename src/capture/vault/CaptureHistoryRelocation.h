#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QString>

#include <vector>

// Following the user's captures when the save folder changes: they move or are
// copied to the new folder under names that are free there, or stay behind.
namespace CaptureHistoryRelocation {

enum class Mode { move, copy, leave };

// The records whose file lies directly in `folder`.
std::vector<CaptureHistoryRecord> capturesLiving(const std::vector<CaptureHistoryRecord> &records,
                                                 const QString &folder);

// Moves or copies the files of the records living in `from` to `to`, never over
// an existing file nor onto a path another record names, and points the records
// at their new files. Failures are logged per file and leave that record alone.
// Choosing the folder that already is the save folder relocates nothing.
struct Outcome {
    bool attempted = false;  // files were looked at (not "leave", another folder)
    bool changed = false;    // some record points at a new file
};
Outcome relocate(std::vector<CaptureHistoryRecord> &records, const QString &from, const QString &to, Mode mode);

}  // namespace CaptureHistoryRelocation
