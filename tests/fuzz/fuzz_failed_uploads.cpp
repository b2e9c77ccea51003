// The list of failed video uploads: the settings value "failedVideoUploads",
// read at start for the vault's retry offers.

#include "FuzzTarget.h"

#include "cloud/FailedVideoUpload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const std::vector<FailedVideoUpload> list = FailedVideoUpload::decodeList(text);
    // What was read is written back and read again unchanged (dates to the
    // millisecond, as they are stored).
    const std::vector<FailedVideoUpload> again = FailedVideoUpload::decodeList(FailedVideoUpload::encodeList(list));
    Fuzz::require(again.size() == list.size(), "entries lost in a round trip");
    for (size_t i = 0; i < list.size(); ++i) {
        Fuzz::require(again[i].id == list[i].id && again[i].filePath == list[i].filePath &&
                          again[i].errorMessage == list[i].errorMessage && again[i].fps == list[i].fps &&
                          again[i].duration == list[i].duration,
                      "an entry changed in a round trip");
    }
    return 0;
}
