#pragma once

#include <QString>

#include <array>

// The notes the recording bar shows under its timer. On X11 a screen grab
// can't leave one window out, so the bar is in the recordings of the screen
// it sits on; the vault's naming of a video skips these texts (and the
// timer) so a take is not titled after the bar.
namespace RecordingBarNotes {

inline QString paused() {
    return QStringLiteral("Paused — nothing is being recorded");
}
inline QString included() {
    return QStringLiteral("Included in the recording");
}
inline QString notIncluded() {
    return QStringLiteral("Not included in the recording");
}
// While the desktop is asked to share the screen, before the take runs.
inline QString waitingForDesktop() {
    return QStringLiteral("Waiting for the desktop…");
}

// Whether a line read off a frame is the bar's: one of its notes (alone or
// beside the timer, as recognition may join them), the timer itself or its
// Stop button. Recognition of the bar's small light text on its dark,
// see-through body is often a little off ("Included inthe recording",
// "Included in the recor N"): the notes are compared by their letters
// alone and allow about one wrong letter in five, a cut-off end included.
bool isBarText(const QString &line);

}  // namespace RecordingBarNotes
