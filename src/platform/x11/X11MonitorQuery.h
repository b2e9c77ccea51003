#pragma once

#include "platform/MonitorInfo.h"
#include "platform/x11/X11Display.h"

// The display's monitors through RandR 1.5 (one entry per logical monitor,
// with its output name and the primary flag). A server without RandR 1.5,
// or one that lists no monitor, gives one monitor "screen" covering the
// root window. The result is normalised (MonitorLayout::normalized).
namespace X11MonitorQuery {

MonitorList monitors(const X11Display &display);

}  // namespace X11MonitorQuery
