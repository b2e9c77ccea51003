#pragma once

#include "scroll/ScrollCaptureError.h"

#include <optional>
#include <utility>

// A value or a ScrollCaptureError, never both.
template <typename T>
class ScrollOutcome {
public:
    ScrollOutcome(T value) : m_value(std::move(value)) {}
    ScrollOutcome(ScrollCaptureError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const ScrollCaptureError &error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<ScrollCaptureError> m_error;
};
