#pragma once

#include "recording/engine/RecordingEngineError.h"

#include <optional>

struct RecordingStatistics;
struct RecordingTake;

// The last step of a take, on the writer's queue once the mix has ended:
// the fragmented file is rewritten into the plain output with its index in
// front, and the take's figures are gathered and logged. A file with no
// video, or none that plays, is deleted; after a write failure mid-take the
// part that plays is kept.
namespace TakeFileFinish {

// None when the output file is complete, else why not. Releases the take's
// mixer and writer; `statistics` receives the take's figures.
std::optional<EngineError> finish(RecordingTake &take, RecordingStatistics &statistics);

}  // namespace TakeFileFinish
