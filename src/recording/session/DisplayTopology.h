#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Whether a take's monitor is still attached. Monitors are identified by
// their output name.
namespace DisplayTopology {

// True when `display` is set and not among `active` (so an empty set, a
// list that could not be read, loses every display).
inline bool recordingDisplayWasLost(const std::optional<QString> &display, const QSet<QString> &active) {
    return display && !active.contains(*display);
}

}  // namespace DisplayTopology
