/*
 * Applies the age and count limits to managed captures in one pass, leaving file work to the
 * callbacks in Steps, and returns a new list without changing the input.
 */
#include "capture/vault/CaptureHistoryRetention.h"

#include <algorithm>
#include <iterator>

namespace CaptureHistoryRetention {

std::vector<CaptureHistoryRecord> prune(const std::vector<CaptureHistoryRecord> &records, const Policy &policy,
                                        const QDateTime &now, const Steps &steps) {
    const int maxItems = policy.maxItems < 1 ? kDefaultMaxItems : policy.maxItems;
    const QDateTime cutoff = now.addSecs(-static_cast<qint64>(policy.days) * 86400);

    std::vector<CaptureHistoryRecord> next;
    std::vector<CaptureHistoryRecord> others;
    next.reserve(records.size());
    int kept = 0;
    for (const CaptureHistoryRecord &r : records) {
        if (!steps.isManaged(r)) {
            others.push_back(r);
            continue;
        }
        const bool survives = policy.days < 1 || r.createdAt >= cutoff;
        // Places go in input order, so the newest captures survive only if `records` arrives
        // newest first.
        if (survives && kept < maxItems) {
            ++kept;
            next.push_back(r);
        } else if (steps.moveToTrash(r)) {
            if (steps.removed) steps.removed(r);
        } else {
            // Not counted in `kept`, so a file that cannot be moved takes no place from later
            // records.
            next.push_back(r);
        }
    }
    next.insert(next.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    // Restores date order after the unmanaged records were appended.
    std::stable_sort(next.begin(), next.end(), [](const auto &a, const auto &b) { return a.createdAt > b.createdAt; });
    return next;
}

}  // namespace CaptureHistoryRetention
