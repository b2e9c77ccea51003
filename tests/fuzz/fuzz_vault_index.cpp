// The Capture Vault index ("history.json"), as the store reads it at start.
// Besides never crashing: whenever the fast reader takes a file, the general
// parser must read it the same way, and what was read must write and read
// back unchanged.

#include "FuzzTarget.h"

#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureHistoryIndexReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = Fuzz::bytes(data, size);
    const CaptureHistoryIndexDecode decoded = CaptureHistoryIndex::decode(input);
    Fuzz::require(decoded.isArray || decoded.records.empty(), "records from something that is not a list");

    if (CaptureHistoryIndexReader::read(input)) {
        const CaptureHistoryIndexDecode general = CaptureHistoryIndex::decodeWithGeneralParser(input);
        Fuzz::require(general.isArray == decoded.isArray && general.truncated == decoded.truncated &&
                          general.skipped == decoded.skipped && general.duplicates == decoded.duplicates &&
                          general.records == decoded.records,
                      "fast reader and general parser disagree");
    }

    if (const auto encoded = CaptureHistoryIndex::encode(decoded.records)) {
        const CaptureHistoryIndexDecode again = CaptureHistoryIndex::decode(*encoded);
        Fuzz::require(again.isComplete() && again.records == decoded.records, "records do not read back");
    }
    return 0;
}
