#pragma once

#include "scroll/ScrollCaptureError.h"

#include <QString>

#include <optional>
#include <utility>

// A value or a ScrollCaptureError, never both. A value may come with a
// notice: something the user must be told about it (a Scroll Snip whose
// seams could not all be placed), shown in place of the plain "ready" notice.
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

    // Empty when there is nothing to tell.
    const QString &notice() const { return m_notice; }
    void setNotice(QString notice) { m_notice = std::move(notice); }

private:
    std::optional<T> m_value;
    std::optional<ScrollCaptureError> m_error;
    QString m_notice;
};
