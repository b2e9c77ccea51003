/*
 * Turns plain values about the take into the bar's time, note and dot opacity. Nothing is kept
 * between calls, so equal times, flags and phases give equal answers.
 */
#include "recording/panel/RecordingBarTexts.h"

#include "core/RecordingBarNotes.h"

#include <cmath>

namespace RecordingBarTexts {

QString elapsed(double seconds) {
    // 2^31 seconds is some 68 years: anything past it is not a real take.
    const long long whole = std::isfinite(seconds) && seconds > 0 && seconds < 2147483648.0 ? (long long)seconds : 0;
    // 125.9 seconds is cut to 125 and reads 02:05. The width of 2 is a minimum, so 7507 seconds
    // reads 125:07.
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString chipTime(double seconds, bool awaitingDesktop) {
    return awaitingDesktop ? QStringLiteral("--:--") : elapsed(seconds);
}

Note note(bool paused, bool insideRecordedRegion, bool awaitingDesktop) {
    // The order decides: waiting wins over paused, and paused over the bar's place.
    if (awaitingDesktop) return {QStringLiteral("clock"), RecordingBarNotes::waitingForDesktop()};
    if (paused) return {QStringLiteral("pause.fill"), RecordingBarNotes::paused()};
    if (insideRecordedRegion) return {QStringLiteral("eye"), RecordingBarNotes::included()};
    return {QStringLiteral("eye.slash"), RecordingBarNotes::notIncluded()};
}

double dotOpacity(bool paused, bool blinking, double phase) {
    if (!blinking) return paused ? 1.0 : 0.2;
    // fmod keeps the sign, so a phase of -0.25 is lifted to 0.75.
    double p = std::fmod(phase, 1.0);
    if (p < 0) p += 1.0;
    // Up from 0.2 to 1.0 in the first half, back down in the second.
    const double t = p < 0.5 ? p * 2 : (1 - p) * 2;
    // Phase 0.125 gives t 0.25, eased 0.125 and opacity 0.3.
    const double eased = t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    return 0.2 + 0.8 * eased;
}

}  // namespace RecordingBarTexts
