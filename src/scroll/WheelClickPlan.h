#pragma once

#include "scroll/WheelTravel.h"

#include <optional>
#include <vector>

class AutoScrollFrames;

// How an automatic capture scrolls: the size of one wheel click, learnt from
// steps of known clicks whose rows agree on it, and the whole clicks each
// step takes so that frames keep a known overlap. Steps placed before the
// click's size was known are placed again once it is.
class WheelClickPlan {
public:
    int perClick() const { return m_perClick; }  // pixels; 0 while unknown
    int clicks() const { return m_clicks; }      // per step; 0: one click overshoots the band
    void setClicks(int clicks) { m_clicks = clicks; }
    // What `clicks` clicks should move the page; none while the click's size
    // is unknown.
    std::optional<int> command(int clicks) const;
    // Earlier steps moved exactly as commanded, so the command may settle
    // a plain overlap.
    bool commandConfirmed() const { return m_confirmed >= 2; }

    // The travel of a step of `clicks` clicks with evidence `e`, counting it
    // as a confirmation when the rows single out the commanded travel.
    WheelTravel::Decision decide(const WheelTravel::Evidence &e, int clicks);
    // One more step of known clicks as evidence of the click's size; true
    // once the steps agree on one size.
    bool addProbe(const WheelTravel::Probe &step);
    // addProbe(), and once the size is known: the frames so far are placed
    // again and the steps planned.
    void learnClick(const WheelTravel::Probe &step, AutoScrollFrames &frames);
    // Rows that repeat down the page fit several click sizes: the page's
    // scrollbar, read at the first and the last frame, picks the one the
    // clicks so far moved it by. True when it did; the frames are still to
    // be placed again and the steps planned.
    bool learnClickFromScrollbar(const AutoScrollFrames &frames);
    // Places again the frames placed before the click's size was known.
    void redecide(AutoScrollFrames &frames);
    // Whole clicks per step, from the measured click and the band between
    // the fixed bars the frames so far show.
    void planSteps(const AutoScrollFrames &frames);

private:
    void countConfirmation(const WheelTravel::Decision &d, const WheelTravel::Evidence &e, int commanded);

    std::vector<WheelTravel::Probe> m_probes;
    int m_perClick = 0;
    int m_clicks = 1;
    int m_confirmed = 0;  // steps whose rows singled out the commanded travel
};
