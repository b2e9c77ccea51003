#pragma once

#include "recording/trim/TrimController.h"

#include <QString>

#include <Qt>

// How pointer and keys drive the trim model, apart from any widget.
namespace TrimInteraction {

// A press at fraction f of the timeline: the start or end handle when it
// lies within 6 % of the width (the nearer one; ties go to the end), else
// the playhead.
TrimController::Handle chooseHandle(double f, double startFrac, double endFrac);

// Pointer x over a row `width` wide as a fraction, clamped to 0...1.
double fractionAt(double x, double width);

// Applies a drag step of the chosen handle.
void drag(TrimController &c, TrimController::Handle handle, double f);

// The trim window's keys: Space plays or pauses; ← and → step the playhead
// by 1 % of the recording (5 % with Shift); I and O (by the text they type)
// set the in and out point at the playhead. True when the key was used.
bool handleKey(TrimController &c, int key, Qt::KeyboardModifiers modifiers, const QString &text);

}  // namespace TrimInteraction
