#pragma once

#include <QString>

// What the recording bar shows, worked out without a window.
namespace RecordingBarTexts {

// "%02d:%02d" of whole minutes and seconds, the seconds cut, not rounded;
// minutes are not wrapped into hours (60:00, 125:07). Negative, infinite
// or unknown times read 00:00.
QString elapsed(double seconds);

// The bar's second line: a symbol and a text.
struct Note {
    QString symbol;
    QString text;
    friend bool operator==(const Note &, const Note &) = default;
};
// Waiting for the desktop: the take has not begun. Paused: nothing is
// recorded. Otherwise whether the bar is in the video: it is when its window
// lies inside the recorded region (a screen or area take over the bar), and
// is not otherwise (window takes, or a bar beside the region).
Note note(bool paused, bool insideRecordedRegion, bool awaitingDesktop = false);

// The chip's text: the elapsed time, or dashes while the take waits for
// the desktop (no time is counted yet).
QString chipTime(double seconds, bool awaitingDesktop);

// The dot's opacity: it pulses between 0.2 and 1.0, 0.65 s each way with
// an ease-in-out, from its first showing on; `phase` is the place in one
// full cycle (0…1). Before the first showing it is 0.2, or 1.0 while paused.
double dotOpacity(bool paused, bool blinking, double phase);

}  // namespace RecordingBarTexts
