#pragma once

#include <QString>

// How the app counts and writes a length of time, the same everywhere a
// recording's length shows (notices, the vault, the players, the service):
// whole seconds are the nearest whole second of the file's length, halves
// away from zero, so a 9.68 s file is 10 s in every place.
namespace DurationText {

// Nearest whole second, halves away from zero; 0 for a negative or
// non-finite length.
int roundedSeconds(double seconds);
// A length as "2m 5s".
QString length(double seconds);
// A length or position on a player's clock: "2:05".
QString clock(double seconds);

}  // namespace DurationText
