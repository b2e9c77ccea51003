#pragma once

#include <QString>

// How the seam between two consecutive frames was decided.
enum class SeamDecision {
    pixelMatch,        // rows matched (or nothing to match and nothing lost)
    measuredGeometry,  // cut at the measured travel or at the commanded distance
    keptWhole,         // placed by nothing: the frame is kept whole below its header
    ambiguous,         // the rows fit more than one travel about equally: cut at the likeliest
};

// The seam of one pair of frames.
struct Seam {
    int overlap = 0;     // rows of the current frame (below its header) repeating the previous one
    int cropTop = 0;     // first row of the current frame to keep
    double score = 0.0;  // score of the seam's search (0 when no search ran)
    SeamDecision decision = SeamDecision::pixelMatch;

    bool isCertain() const {
        return decision == SeamDecision::pixelMatch || decision == SeamDecision::measuredGeometry;
    }
};

inline QString seamDecisionText(SeamDecision d) {
    switch (d) {
        case SeamDecision::pixelMatch:
            return QStringLiteral("pixel-match");
        case SeamDecision::measuredGeometry:
            return QStringLiteral("measured");
        case SeamDecision::keptWhole:
            return QStringLiteral("kept-whole");
        case SeamDecision::ambiguous:
            return QStringLiteral("ambiguous");
    }
    return {};
}
