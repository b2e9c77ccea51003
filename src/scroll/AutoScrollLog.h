#pragma once

#include "support/AppLog.h"

#include <QString>

// The capture log of an automatic Scroll Snip.
namespace AutoScrollLog {

inline void line(const QString &message) {
    logg(LogArea::capture, message);
}

// A duration in seconds as "%.0fms".
inline QString ms(double seconds) {
    return QString::asprintf("%.0fms", seconds * 1000.0);
}

}  // namespace AutoScrollLog
