#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/CaptureRelocator.h"

#include <QSet>
#include <QString>

#include <vector>

// Following the user's captures when the save folder changes: they move or are
// copied to the new folder under names that are free there, or stay behind.
// The file work itself is CaptureRelocator's, on the sync queue; this part
// decides what to relocate and applies the results to the list.
namespace CaptureHistoryRelocation {

enum class Mode { move, copy, leave };

// The records whose file lies directly in `folder`.
std::vector<CaptureHistoryRecord> capturesLiving(const std::vector<CaptureHistoryRecord> &records,
                                                 const QString &folder);

// True when both texts name one folder (after symbolic links, when both exist).
bool sameFolder(const QString &a, const QString &b);

// What a relocation has to do: nothing with "leave" or when the new folder is
// the old one (choosing the current save folder again must neither rename nor
// duplicate its captures); otherwise the files of the captures living in the
// old folder, with every path the vault names reserved, so no capture lands
// on a path another record names.
struct Plan {
    bool attempted = false;
    CaptureRelocator::Mode mode = CaptureRelocator::Mode::move;
    std::vector<CaptureRelocator::Item> items;
    QSet<QString> reserved;
};
Plan plan(const std::vector<CaptureHistoryRecord> &records, const QString &from, const QString &to, Mode mode);

// Points each record whose file was relocated at its new file, found by id
// and only while it still names the file that was relocated. Failures are
// logged per file and leave their record alone.
struct Applied {
    int relocated = 0;
    int failed = 0;
    bool changed = false;  // some record points at a new file
};
Applied apply(std::vector<CaptureHistoryRecord> &records, const std::vector<CaptureRelocator::Item> &items,
              const std::vector<CaptureRelocator::Outcome> &outcomes);

}  // namespace CaptureHistoryRelocation
