#pragma once

#include <QString>

// What manual capture's grabs cost and how closely they followed each other
// while the page moved: the figures that tell whether a flick outran the
// grabs (a frame's grab and comparison took longer than the page took to
// move a frame) or the page's own paints. Plain bookkeeping; not
// thread-safe (manual capture's queue owns it).
class ManualGrabPace {
public:
    // One grab that started at `at` (seconds), took `grabSeconds` and was
    // compared in `compareSeconds`; `moving`: the page was seen moving.
    void add(double at, double grabSeconds, double compareSeconds, bool moving);
    // The grab loop waited `seconds` for room in the analysis' backlog.
    void addWait(double seconds) {
        ++m_waits;
        m_waitSum += seconds;
    }

    int grabs() const { return m_grabs; }
    // Mean and longest time from a grab to the next one, over grabs that
    // followed one that saw the page moving (0 when none did).
    double meanMovingInterval() const { return m_movingIntervals ? m_movingIntervalSum / m_movingIntervals : 0.0; }
    double longestMovingInterval() const { return m_longestMovingInterval; }
    double meanGrab() const { return m_grabs ? m_grabSum / m_grabs : 0.0; }
    double meanCompare() const { return m_grabs ? m_compareSum / m_grabs : 0.0; }
    // "N grabs; every Xms (longest Yms) while the page moved; grab Ams
    // (longest Bms), comparison Cms (longest Dms)", and ", waited for the
    // analysis N times (Ems)" when the grabs got that far ahead.
    QString describe() const;

private:
    int m_grabs = 0;
    double m_lastAt = 0.0;
    bool m_lastMoving = false;
    int m_movingIntervals = 0;
    double m_movingIntervalSum = 0.0;
    double m_longestMovingInterval = 0.0;
    double m_grabSum = 0.0;
    double m_longestGrab = 0.0;
    double m_compareSum = 0.0;
    double m_longestCompare = 0.0;
    int m_waits = 0;
    double m_waitSum = 0.0;
};
