#pragma once

#include <QtGlobal>

#include <optional>

// Tells when a player that says it plays has stopped moving, and whether to
// ask it again to play. Qt 6.4's FFmpeg player now and then misses the
// wake-up its file reader needs when play() starts it: the reader sleeps
// on, its decoders wait for packets, its renderers for frames, and the
// player stays "playing" at the start for good, with no sound and no
// picture (its position creeps on by a thousandth of the time passed, its
// clock running without the sound that sets it). Any later request that
// wakes the reader gets it going; a pause and play at the same spot does,
// and costs a playing player nothing it would show.
//
// Fed with the player's state now and then; says "nudge" when the position
// moved less than kLeastProgressMs in kPatienceMs of playing, at most
// kMostNudges times in a row, then "give up" once (something else holds
// it). Any progress, or the player not playing, starts it afresh.
class StalledPlaybackWatch {
public:
    enum class Step { wait, nudge, giveUp };

    static constexpr qint64 kPatienceMs = 2000;
    static constexpr qint64 kLeastProgressMs = 100;
    static constexpr int kMostNudges = 3;

    // `nowMs`: a monotonic clock; `positionMs`: where the player says it is.
    Step sample(qint64 nowMs, bool playing, qint64 positionMs);
    // A request was carried out (a new file, play, a seek): the patience
    // counts from now.
    void restart();

private:
    struct Mark {
        qint64 at;
        qint64 position;
    };
    std::optional<Mark> m_mark;
    int m_nudges = 0;
    bool m_gaveUp = false;
};
