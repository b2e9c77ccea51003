#pragma once

#include "scroll/AutoScrollDriver.h"
#include "scroll/WheelTravel.h"

#include <optional>

struct AutoScrollRun;

// The frame loop of an automatic capture: scrolls the planned clicks, grabs
// once the page has settled, reads the step's travel from the rows and
// checks it against the command. A step that moved the page too far for any
// overlap is taken back click by click. The loop ends when two settled grabs
// after a further scroll show no change, at the frame and memory caps, on a
// failed grab, or when the page's movement cannot be followed.
class AutoScrollLoop {
public:
    explicit AutoScrollLoop(AutoScrollRun &run) : m_run(run) {}

    void run();
    // Rows that repeat down the whole page hide the click's size until
    // something unique comes into view, often only the page's end. There,
    // one click back up moves the page by a whole click (the last step may
    // have moved less): its rows tell the size, and the page is scrolled
    // down again.
    void learnClickAtEnd();

private:
    // Scrolls after which frames of nothing but plain rows, the same pixels
    // each time, are taken as the page's end.
    static constexpr int kPlainLooks = 4;

    // Scrolls `clicks` (negative: back up) and grabs once the page has
    // settled; false (the stop reason set) when the grab failed.
    bool scrollAndSettle(int clicks, AutoScrollDriver::Settled &settled);
    WheelTravel::Evidence measure(const AutoScrollDriver::Settled &settled, int sent) const;
    // The page's travel since the last kept frame as its scrollbar read it,
    // and how far that may be off.
    struct ScrollbarRead {
        double travel = 0;
        double tolerance = 0;
        // Read where the page stopped short of `commanded`: at its end, with
        // the thumb at its track's end (see ScrollbarPosition::read).
        bool atEnd = false;
        bool fromLine = false;  // against the fitted line (ScrollbarPosition)
    };
    std::optional<ScrollbarRead> scrollbarRead(const AutoScrollDriver::Settled &settled,
                                               std::optional<int> commanded = std::nullopt) const;
    void stoppedShort(const AutoScrollDriver::Settled &settled, int sent, WheelTravel::Evidence &e);
    bool scrollbarSaysEnd(const AutoScrollDriver::Settled &settled, int sent) const;
    bool lookedLast(AutoScrollDriver::Settled &settled, WheelTravel::Evidence &e, int sent, double started);
    WheelTravel::Decision weigh(const WheelTravel::Evidence &e, const WheelTravel::Decision &d,
                                const AutoScrollDriver::Settled &settled, int sent);
    // `commanded`: the travel the step's clicks were sent for (0 while the
    // click's size was unknown).
    void logStep(int commanded, const WheelTravel::Evidence &e, const WheelTravel::Decision &d, bool certain,
                 double started) const;

    AutoScrollRun &m_run;
    // The step under way, or the last kept frame, was placed by a scrollbar
    // reading taken at the page's end: it holds only if the page moves no
    // further.
    bool m_stepAtEnd = false;
    bool m_lastKeptAtEnd = false;
};
