#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QString>

#include <cstdint>

// How the members of an index record map onto CaptureHistoryRecord, with the
// same rules as CaptureHistoryRecord::fromJson, for readers that parse the
// index themselves (see CaptureHistoryIndexReader). Any thread.
namespace CaptureIndexFields {

// The value of one member, as far as the record rules need it.
enum class Kind { null, boolean, string, integer, number, other };
struct Value {
    Kind kind = Kind::other;
    bool boolean = false;
    QString string;
    int64_t integer = 0;
    double number = 0;
};

// The field number of a member's key (the record's field order), or -1 for a
// key the record does not have.
int fieldIndex(const QString &key);
// Applies one member; false when its type makes the record unreadable.
bool assign(CaptureHistoryRecord &r, int field, Value v);
// The fields every record must have, as bits of their numbers.
inline constexpr unsigned kRequired = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7);

}  // namespace CaptureIndexFields
