#pragma once

#include <QtGlobal>

#include <functional>

// Runs body(begin, end) over [0, n) split into contiguous parts, on up to one
// thread per processor when `work` (in pixels or similar units) is large
// enough to pay for them; returns when every part is done. The parts run on
// a pool kept for them, whose threads start through the library load gate;
// the calling thread takes parts too, and does them all while one of our
// library loads holds the gate.
void parallelFor(int n, qint64 work, const std::function<void(int, int)> &body);
