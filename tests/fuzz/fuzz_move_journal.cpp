// The journal of a relocation of captures ("relocation.json"), read at start
// when a relocation was cut short.

#include "FuzzTarget.h"

#include "capture/vault/CaptureMoveJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto journal = CaptureMoveJournal::decode(Fuzz::bytes(data, size));
    if (!journal) return 0;
    // What was read is written and read back unchanged.
    const auto again = CaptureMoveJournal::decode(CaptureMoveJournal::encode(*journal));
    Fuzz::require(again.has_value(), "a written journal does not read");
    Fuzz::require(*again == *journal, "a journal changed in a round trip");
    return 0;
}
