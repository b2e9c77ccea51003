/*
 * Maps a key of an index record to a field number and stores the value in that field once its type
 * fits. A reader asks fieldIndex() for the number, then passes it to assign() with the parsed
 * value. The order of the name table, the case numbers in assign() and the bits of kRequired are
 * one numbering and must change together.
 */
#include "capture/vault/CaptureIndexFields.h"

#include "support/JsonAdapters.h"

namespace CaptureIndexFields {

// The position in the table is the field number: "title" gives 2 and "fps" gives 10. The match is
// exact, including case.
int fieldIndex(const QString &key) {
    static const char *const names[] = {
        "id",       "kind",       "title", "caption",   "filePath",     "createdAt", "width",       "height",
        "duration", "resolution", "fps",   "remoteURL", "originalPath", "ocrText",   "titleIsAuto", "captionIsAuto"};
    // The bound is the table's length and has to grow with it, or an added name is never found.
    for (int i = 0; i < 16; ++i) {
        if (key == QLatin1String(names[i])) return i;
    }
    return -1;
}

bool assign(CaptureHistoryRecord &r, int field, Value v) {
    // For optional fields and flags, null is accepted and the target keeps what it had, so a fresh
    // record keeps its default. The required fields test for their own kind and so refuse null.
    const bool isNull = v.kind == Kind::null;
    auto optionalString = [&](std::optional<QString> &target) {
        if (isNull) return true;
        if (v.kind != Kind::string) return false;
        target = std::move(v.string);
        return true;
    };
    auto optionalInt = [&](std::optional<int64_t> &target) {
        if (isNull) return true;
        if (v.kind != Kind::integer) return false;
        target = v.integer;
        return true;
    };
    auto flag = [&](bool &target) {
        if (isNull) return true;
        if (v.kind != Kind::boolean) return false;
        target = v.boolean;
        return true;
    };
    switch (field) {
        case 0: {
            if (v.kind != Kind::string) return false;
            const auto id = JsonAdapters::parseUuidStrict(v.string);
            if (!id) return false;
            r.id = *id;
            return true;
        }
        case 1: {
            if (v.kind != Kind::string) return false;
            const auto kind = captureHistoryKindFromText(v.string);
            if (!kind) return false;
            r.kind = *kind;
            return true;
        }
        case 2:
            if (v.kind != Kind::string) return false;
            r.title = CaptureHistoryRecord::bounded(std::move(v.string), CaptureHistoryRecord::kMaxTitleLength);
            return true;
        case 3:
            if (!optionalString(r.caption)) return false;
            // Tested again because a null caption is accepted above and may leave nothing to
            // bound.
            if (r.caption)
                *r.caption =
                    CaptureHistoryRecord::bounded(std::move(*r.caption), CaptureHistoryRecord::kMaxCaptionLength);
            return true;
        case 4:
            if (v.kind != Kind::string) return false;
            r.filePath = std::move(v.string);
            return true;
        case 5: {
            // A time on a whole second can be written without a fraction and then arrives as an
            // integer, so both kinds are taken.
            if (v.kind != Kind::integer && v.kind != Kind::number) return false;
            const double seconds = v.kind == Kind::integer ? static_cast<double>(v.integer) : v.number;
            const auto date = JsonAdapters::fromReferenceSeconds(seconds);
            if (!date) return false;
            r.createdAt = *date;
            return true;
        }
        case 6:
        case 7: {
            // Only Kind::integer is taken: a size that the reader classed as Kind::number makes
            // the record unreadable.
            if (v.kind != Kind::integer) return false;
            (field == 6 ? r.width : r.height) = v.integer;
            return true;
        }
        case 8:
            return optionalInt(r.duration);
        case 9:
            return optionalString(r.resolution);
        case 10:
            return optionalInt(r.fps);
        case 11:
            return optionalString(r.remoteURL);
        case 12:
            return optionalString(r.originalPath);
        case 13:
            return optionalString(r.ocrText);
        case 14:
            return flag(r.titleIsAuto);
        case 15:
            return flag(r.captionIsAuto);
    }
    // Field -1 ends here too, so a reader has to skip unknown keys itself; passing them on would
    // make the whole record count as unreadable.
    return false;
}

}  // namespace CaptureIndexFields
