/*
 * Formats the trim window's times, speed and export progress as short texts, from the arguments
 * alone.
 */
#include "recording/trim/TrimUI.h"

#include "core/Brand.h"
#include "support/DurationText.h"

#include <cmath>

namespace TrimUI {

QColor red() {
    return QColor::fromRgbF(1.0f, 0.28f, 0.28f);
}

QString timecode(double seconds) {
    // Has to come before the cast: converting NaN or infinity to an integer is undefined.
    if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0:00.00");
    const auto whole = static_cast<long long>(seconds);
    // Cut, not rounded: 75.259 leaves 0.259, so 25, and the text is "1:15.25".
    const int hundredths = static_cast<int>((seconds - std::floor(seconds)) * 100);
    return QStringLiteral("%1:%2.%3")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths, 2, 10, QLatin1Char('0'));
}

QString totalLength(double seconds) {
    return DurationText::clock(seconds);
}

QString rateText(float rate) {
    if (rate == std::round(rate)) return QStringLiteral("%1×").arg(static_cast<int>(std::round(rate)));
    return QStringLiteral("%1×").arg(double(rate), 0, 'f', 1);
}

QString exportText(float progress) {
    // A progress that isn't finite counts as 0 %, since it can't be cast.
    const int percent = std::isfinite(progress) ? static_cast<int>(progress * 100) : 0;
    return QStringLiteral("Trimming… %1%").arg(percent);
}

}  // namespace TrimUI
