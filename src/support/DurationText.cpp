#include "support/DurationText.h"

#include <cmath>

namespace DurationText {

int roundedSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // Past 68 years the count would overflow; no recording is that long.
    return seconds >= 2147483647.0 ? 2147483647 : int(std::lround(seconds));
}

QString length(double seconds) {
    const int whole = roundedSeconds(seconds);
    return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
}

QString clock(double seconds) {
    const int whole = roundedSeconds(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace DurationText
