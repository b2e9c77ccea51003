#pragma once

// A damped spring's way from 0 to 1, as toolkits with spring animations
// describe it: `response` is the period of the undamped spring in seconds,
// `dampingFraction` how much of the critical damping it has (1 never
// overshoots; below 1 it overshoots a little and settles).
namespace SpringCurve {

// Where the spring is `seconds` after it was let go; 0 before that.
double progress(double seconds, double response, double dampingFraction);

// How long until the spring stays within `tolerance` of 1.
double settleTime(double response, double dampingFraction, double tolerance = 0.001);

}  // namespace SpringCurve
