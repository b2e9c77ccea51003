#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/CaptureMoveJournal.h"

#include <vector>

// Mends a relocation that was cut short, from its journal and what is on
// disk, before the vault's first scan (which would otherwise adopt the moved
// files as new captures beside records that point where they no longer are):
// - a capture whose file reached its journalled name is finished there: its
//   record points there, and with a move an original left behind by a copy
//   across file systems is removed (only when it is that copy's original:
//   same size and modification time);
// - a capture that had not reached it stays where it was, and its record
//   points there;
// - another record naming a path a capture now takes (adopted by a scan
//   meanwhile) is dropped, so each capture keeps exactly its one record with
//   its title and link.
// Records the journal does not name are left alone.
namespace CaptureMoveRecovery {

struct Outcome {
    int finished = 0;    // captures now at their new place
    int rolledBack = 0;  // captures kept at their old place
    int originalsRemoved = 0;
    int duplicatesDropped = 0;
    bool recordsChanged = false;
};

Outcome recover(const CaptureMoveJournal::Journal &journal, std::vector<CaptureHistoryRecord> &records);

}  // namespace CaptureMoveRecovery
