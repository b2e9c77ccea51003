// A capture's saved edits (Edits/<id>.json). What reads must write and read
// back unchanged.

#include "FuzzTarget.h"

#include "editor/model/EditorEdits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto edits = EditorEdits::decode(Fuzz::bytes(data, size));
    if (!edits) return 0;
    const auto encoded = edits->encode();
    Fuzz::require(encoded.has_value(), "decoded edits cannot be written");
    const auto again = EditorEdits::decode(*encoded);
    Fuzz::require(again && *again == *edits, "edits do not read back");
    return 0;
}
