#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QDateTime>

#include <functional>
#include <vector>

// Retention of the captures the vault owns (those in Media): older than the
// kept number of days, or past the kept count, they go to the Trash. Captures
// elsewhere (the user's save folder) are never removed by retention.
namespace CaptureHistoryRetention {

struct Policy {
    int days = 0;      // below 1: no age limit
    int maxItems = 0;  // below 1: the settings' default count
};

// The settings' own default for the number of kept captures. A stored value
// below 1 would otherwise remove every capture in Media, the new one too.
constexpr int kDefaultMaxItems = 150;

struct Steps {
    std::function<bool(const CaptureHistoryRecord &)> isManaged;
    // Moves the record's file to the Trash; false when it is still there.
    std::function<bool(const CaptureHistoryRecord &)> moveToTrash;
    // Runs after a record's file went to the Trash.
    std::function<void(const CaptureHistoryRecord &)> removed;
};

// The records that stay, newest first. A record whose file could not be moved
// stays (with its edits) so the capture remains reachable; the next prune
// tries again.
std::vector<CaptureHistoryRecord> prune(const std::vector<CaptureHistoryRecord> &records, const Policy &policy,
                                        const QDateTime &now, const Steps &steps);

}  // namespace CaptureHistoryRetention
