#pragma once

#include "scroll/AutoScrollDriver.h"
#include "scroll/ScrollOutcome.h"

#include <QImage>

#include <optional>

struct AutoScrollRun;

// The start of an automatic capture: single wheel clicks until two of them
// agree on how far one click moves the page (weak evidence, from repeated
// rows or a page still moving, is probed again), keeping every probe frame
// that moved; then the steps are planned. A page that does not scroll, or
// that one click moves further than the selection shows, ends the run here.
class AutoScrollProbe {
public:
    explicit AutoScrollProbe(AutoScrollRun &run) : m_run(run) {}

    // None: go on to the frame loop; else the run's outcome.
    std::optional<ScrollOutcome<QImage>> run();

private:
    std::optional<ScrollOutcome<QImage>> pageDidNotScroll(const QImage &grab);
    // Whether the page's scrollbar moved since the last kept frame.
    bool scrollbarMoved(const AutoScrollDriver::Settled &settled) const;
    std::optional<ScrollOutcome<QImage>> plan();

    AutoScrollRun &m_run;
};
