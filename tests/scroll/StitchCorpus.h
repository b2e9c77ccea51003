#pragma once

#include "SyntheticPage.h"

#include <QString>

#include <vector>

// The synthetic corpus the stitcher is held to: pages at scale 1 and 2, with
// odd and even scroll distances, sticky bands, a floating button, identical
// rows and empty stretches, stitched the way automatic capture (commanded
// distances, model fitted from frame triples) or manual capture (no distances,
// model from all frames) stitches them.
namespace StitchCorpus {

enum class Mode { automatic, manual };

struct Case {
    QString name;
    SyntheticPageSpec page;
    Mode mode = Mode::automatic;
    // Automatic: the commanded distance (px) and how far the page really
    // travels per commanded pixel. Manual: travels cycle through `travels`.
    int commanded = 0;
    double travelRatio = 1.0;
    std::vector<int> travels;
};

struct Outcome {
    bool stitched = false;      // the stitcher delivered an image
    bool exact = false;         // pixel for pixel the ground truth
    double meanRowError = 0.0;  // mean |cut − true cut| over the seams, rows
    int seams = 0;
    int uncertainSeams = 0;
    int frames = 0;
    QString error;  // the stitcher's message when it failed
    double stitchMs = 0.0;
};

std::vector<Case> cases();
Outcome run(const Case &c);

}  // namespace StitchCorpus
