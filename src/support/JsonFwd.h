#pragma once

// The JSON value type by name only. Headers that merely declare toJson() /
// fromJson() include this; the full parser header (JsonAdapters.h) is left to
// the .cpp files that build or read JSON, which keeps it out of the many units
// that never touch it.
#include <nlohmann/json_fwd.hpp>

// JSON written in field order, with strict readers that check exact types.
using Json = nlohmann::ordered_json;
