#pragma once

#include "scroll/ScrollbarGauge.h"

#include <optional>

// Where the page is, read from its scrollbar: a line fitted through the
// thumb's centre at frames whose position on the page is known. A step's
// travel read as the difference of two thumb rows is off by up to a row of
// thumb at either end (tens of page rows on a long page); read against the
// fitted line from a known position it is off by at most half a row, which
// tells apart travels one row of a repeated table apart. Until the line is
// learnt, travels come from the thumb's own proportions.
class ScrollbarPosition {
public:
    // Reads thumbs of the same bar and size as `reference`; others (a thumb
    // pressed against the bar's end, another scrollbar) are left out.
    explicit ScrollbarPosition(const ScrollbarGauge::Thumb &reference) : m_reference(reference) {}

    // A frame `y` rows down the page from the first one showed `thumb`.
    void add(double y, const ScrollbarGauge::Thumb &thumb);
    // Enough frames over enough thumb travel to trust the line.
    bool learnt() const;
    // The page position `thumb` stands for; none before the line is learnt
    // or for a thumb of another bar or size.
    std::optional<double> position(const ScrollbarGauge::Thumb &thumb) const;
    // How far position() may be off at about `y`: half a thumb row (the
    // thumb sits on whole rows), a little more, and three times the line's
    // standard error of prediction there (more the farther `y` lies from the
    // frames it was fitted on).
    double tolerance(double y) const;

    // The page position `thumb` stands for and how far it may be off either
    // way. A browser draws the thumb on the whole row at or above its exact
    // place along the track (some on the nearest one), but at the ends of
    // its track it stands exactly for the page's ends. The line, fitted
    // through rounded-down rows, lies up to half a row above the exact
    // places, so a thumb at the end of its track (`atTrackEnd`: the page
    // stopped there) reads as much as half a thumb row of page past where
    // the page is: the window is that half row narrower at its far side.
    struct Reading {
        double position = 0;
        double tolerance = 0;
    };
    std::optional<Reading> read(const ScrollbarGauge::Thumb &thumb, bool atTrackEnd) const;

private:
    static constexpr int kFrames = 4;
    static constexpr int kThumbRows = 24;
    ScrollbarGauge::Thumb m_reference;
    int m_n = 0;
    double m_y = 0, m_t = 0, m_yy = 0, m_yt = 0, m_tt = 0;
    double m_minTop = 0, m_maxTop = 0;  // the thumb's centre rows seen
    // thumb top = m_offset + m_slope × page position
    double m_slope = 0, m_offset = 0;
};
