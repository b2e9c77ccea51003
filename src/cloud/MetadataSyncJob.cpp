/*
 * Turns pending title and description pushes into a JSON array and back. encode builds an object
 * per job with toJson and serializes the array as a whole, while decode walks the text element by
 * element and passes each parsed value to fromJson. Both directions share kindText and
 * kindFromText, so the stored words must stay a matching pair. Bad elements are counted, not
 * raised as errors, and the caller decides what to do with the file.
 */
#include "cloud/MetadataSyncJob.h"

#include "support/BoundedJson.h"
#include "support/JsonAdapters.h"

#include <climits>

using namespace JsonAdapters;

// The kind is part of the key, so "snip:abc" and "video:abc" are separate jobs and neither
// replaces the other.
QString MetadataSyncJob::replacementKey() const {
    return kindText(kind) + QLatin1Char(':') + uniqueID;
}

// These words are stored in the job file and start each replacement key; changing one makes
// kindFromText reject jobs saved earlier.
QString kindText(MetadataSyncJob::Kind kind) {
    return kind == MetadataSyncJob::Kind::video ? QStringLiteral("video") : QStringLiteral("snip");
}

// The match is exact and case-sensitive: "Video" gives nullopt, and fromJson then rejects the
// whole job.
std::optional<MetadataSyncJob::Kind> kindFromText(const QString &text) {
    if (text == QLatin1String("snip")) return MetadataSyncJob::Kind::snip;
    if (text == QLatin1String("video")) return MetadataSyncJob::Kind::video;
    return std::nullopt;
}

namespace MetadataSyncFile {

namespace {

Json toJson(const MetadataSyncJob &job) {
    Json out = Json::object();
    out["id"] = uuidString(job.id).toStdString();
    out["kind"] = kindText(job.kind).toStdString();
    out["uniqueID"] = job.uniqueID.toStdString();
    out["title"] = job.title.toStdString();
    out["description"] = job.description.toStdString();
    out["attempts"] = job.attempts;
    out["nextAttempt"] = toReferenceSeconds(job.nextAttempt);
    return out;
}

std::optional<MetadataSyncJob> fromJson(const Json &object) {
    if (!object.is_object()) return std::nullopt;
    const auto idText = readString(object, "id");
    const auto kind = readString(object, "kind");
    const auto uniqueID = readString(object, "uniqueID");
    const auto title = readString(object, "title");
    const auto description = readString(object, "description");
    const auto attempts = readInt64(object, "attempts");
    const auto next = readDouble(object, "nextAttempt");
    if (!idText || !kind || !uniqueID || !title || !description || !attempts || !next) return std::nullopt;
    const auto id = parseUuidStrict(*idText);
    const auto kindValue = kindFromText(*kind);
    const auto nextAttempt = fromReferenceSeconds(*next);
    // The count is read as 64 bits and checked before the narrowing to int below, so 3000000000 or
    // -1 rejects the job and does not wrap.
    if (!id || !kindValue || !nextAttempt || *attempts < 0 || *attempts > INT_MAX) return std::nullopt;
    return MetadataSyncJob{*id, *kindValue, *uniqueID, *title, *description, int(*attempts), *nextAttempt};
}

}  // namespace

// An empty list still gives the text "[]"; an empty result means the array could not be
// serialized, and persist then skips the write.
QByteArray encode(const std::vector<MetadataSyncJob> &jobs) {
    Json array = Json::array();
    for (const auto &job : jobs) array.push_back(toJson(job));
    const auto text = dumpChecked(array);
    if (!text) return {};
    return QByteArray::fromStdString(*text);
}

// With three elements, one of an unknown kind, the result holds two jobs and damaged is 1. Jobs
// delivered before a cut-off end stay in the result even though wholeFileDamaged is set.
Decoded decode(const QByteArray &bytes) {
    Decoded out;
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    const auto scan = BoundedJson::forEachArrayElement(text, [&](std::string_view element, bool tooDeep) {
        if (tooDeep) {
            ++out.damaged;
            return;
        }
        const Json value = BoundedJson::parse(element);
        const auto job = value.is_discarded() ? std::nullopt : fromJson(value);
        if (job)
            out.jobs.push_back(*job);
        else
            ++out.damaged;
    });
    if (!scan.isArray || !scan.closed) out.wholeFileDamaged = true;
    return out;
}

}  // namespace MetadataSyncFile
