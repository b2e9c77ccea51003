#pragma once

#include <optional>

// Converting scroll distances to wheel clicks. A wheel click scrolls the page
// by an amount the application under the pointer chooses (lines, pixels,
// a share of the view); the probe scroll measures it, and until then a
// typical amount is assumed. Pixels are the monitor's.
class WheelCalibration {
public:
    // What one click scrolls in common toolkits before anything is measured
    // (three lines of about 20 pixels).
    static constexpr double kAssumedPixelsPerClick = 60.0;

    double pixelsPerClick() const { return m_pixelsPerClick; }
    bool isMeasured() const { return m_measured; }

    // Whole clicks for about `pixels` (at least one for any distance above 0).
    int clicksFor(int pixels) const;
    // The distance `clicks` clicks should scroll, rounded to whole pixels.
    int pixelsFor(int clicks) const;

    // Learns from a scroll of `clicks` clicks that moved the page `travel`
    // pixels. Ignored for a travel or a click count of 0 or less.
    void calibrate(int clicks, std::optional<int> travel);

private:
    double m_pixelsPerClick = kAssumedPixelsPerClick;
    bool m_measured = false;
};
