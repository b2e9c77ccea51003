#pragma once

#include <QString>

// A box in normalized image coordinates: 0 to 1 on both axes, origin at the
// bottom left, so a larger y is higher up the image. Every layout threshold
// of the naming heuristics is a fraction of the image in this frame.
struct NormalizedBox {
    double x = 0;
    double y = 0;  // the bottom edge
    double width = 0;
    double height = 0;

    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midY() const { return y + height / 2; }
    bool operator==(const NormalizedBox &) const = default;
};

// One line of text read from a capture: its text (trimmed, never empty), its
// box and the recognizer's confidence from 0 to 1.
struct RecognizedLine {
    QString text;
    NormalizedBox box;
    float confidence = 0;

    bool operator==(const RecognizedLine &) const = default;
};
