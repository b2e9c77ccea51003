// The metadata sync job file "pending.json", read at start.

#include "FuzzTarget.h"

#include "cloud/MetadataSyncJob.h"

// Feeds arbitrary bytes to the job file decoder and, when at least one job comes out, encodes
// those jobs and decodes the result again. The second pass must report no damage and give back as
// many jobs with equal id, title and uniqueID.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const MetadataSyncFile::Decoded decoded = MetadataSyncFile::decode(Fuzz::bytes(data, size));
    if (decoded.jobs.empty()) return 0;
    // The jobs that were read are written as they were read.
    const QByteArray written = MetadataSyncFile::encode(decoded.jobs);
    Fuzz::require(!written.isEmpty(), "jobs that were read could not be written");
    const MetadataSyncFile::Decoded again = MetadataSyncFile::decode(written);
    Fuzz::require(again.damaged == 0 && !again.wholeFileDamaged, "a written file reads as damaged");
    Fuzz::require(again.jobs.size() == decoded.jobs.size(), "jobs lost in a round trip");
    // Jobs are paired by position, so a changed order fails as well.
    for (size_t i = 0; i < decoded.jobs.size(); ++i) {
        Fuzz::require(again.jobs[i].id == decoded.jobs[i].id && again.jobs[i].title == decoded.jobs[i].title &&
                          again.jobs[i].uniqueID == decoded.jobs[i].uniqueID,
                      "a job changed in a round trip");
    }
    return 0;
}
