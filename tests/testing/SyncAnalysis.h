#pragma once

#include <QString>

#include <vector>

// Reads a take of the sync player (a window that turns white as a tone
// starts and black as it stops) and measures how far the sound's edges lie
// from the picture's: offset per edge (positive: sound late), and how the
// offset moves over the take.
namespace SyncAnalysis {

struct Edge {
    double video = 0;  // seconds in the file
    double audio = 0;
    bool rising = false;
};

struct Report {
    std::vector<Edge> edges;
    int unmatched = 0;    // picture edges without a sound edge near them
    double meanMs = 0;    // mean offset
    double worstMs = 0;   // largest offset from zero
    double spreadMs = 0;  // largest minus smallest offset
    double driftMsPerMinute = 0;
    double firstMinuteMs = 0, lastMinuteMs = 0;  // mean offsets
    std::vector<double> minuteMeansMs;           // mean offset of each minute
    QString summary() const;
};

// `toneHz` > 0: the sync tone is picked out of other sound (a microphone
// recorded with it) by a band-pass around it.
Report analyse(const QString &file, int width, int height, double toneHz = 0);

// The longest stretch (s) between `from` and `to` in which the sine `hz`
// cannot be heard in `file`'s sound (10 ms windows): a source's continuity.
double longestToneGap(const QString &file, double hz, double from, double to = 1e9);

}  // namespace SyncAnalysis
