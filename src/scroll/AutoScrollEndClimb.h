#pragma once

struct AutoScrollRun;

// The last step of an automatic capture, taken where its overlap held
// nothing but plain rows (a blank stretch taller than the area just before
// the page's end), is placed by the scrollbar's reading or the command
// alone: a few rows off, and not certain. From the page's end the page is
// scrolled back up one whole click at a time, each click's travel known,
// until a frame's rows single out its place against a kept frame placed
// with certainty; the last frame's travel then follows exactly, and the
// page is scrolled down to its end again. Nothing changes when no climbing
// frame meets such rows within kMaxClicks, or a frame does not hold still.
class AutoScrollEndClimb {
public:
    explicit AutoScrollEndClimb(AutoScrollRun &run) : m_run(run) {}

    static constexpr int kMaxClicks = 48;

    void run();

private:
    bool applies() const;

    AutoScrollRun &m_run;
};
