// The update feed: the small JSON object naming the newest version and its
// page, as the update check reads it.

#include "FuzzTarget.h"

#include "core/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QString problem;
    const auto entry = UpdateFeed::parse(Fuzz::bytes(data, size), &problem);
    if (entry) {
        Fuzz::require(UpdateFeed::parseVersion(entry->version).has_value(), "an entry without a version");
        Fuzz::require(UpdateFeed::compareVersions(entry->version, QStringLiteral("1.0")).has_value(),
                      "a version that can't be compared");
        Fuzz::require(entry->url.isEmpty() || entry->url.scheme() == QLatin1String("https"), "a page that isn't https");
    } else {
        Fuzz::require(!problem.isEmpty(), "a refused feed without a reason");
    }
    return 0;
}
