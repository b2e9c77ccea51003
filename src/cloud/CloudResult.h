#pragma once

#include "cloud/CloudError.h"

#include <optional>
#include <utility>

// A value or the reason there is none.
template <typename T>
struct CloudResult {
    std::optional<T> value;
    CloudError error;

    static CloudResult success(T v) { return CloudResult{std::move(v), {}}; }
    static CloudResult failure(CloudError e) { return CloudResult{std::nullopt, std::move(e)}; }
    bool ok() const { return value.has_value(); }
};
