#pragma once

#include <QtGlobal>

#include <functional>

// Runs body(begin, end) over [0, n) split into contiguous parts, on up to one
// thread per processor when `work` (in pixels or similar units) is large
// enough to pay for them; returns when every part is done.
void parallelFor(int n, qint64 work, const std::function<void(int, int)> &body);
