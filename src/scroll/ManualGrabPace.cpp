#include "scroll/ManualGrabPace.h"

#include <algorithm>

void ManualGrabPace::add(double at, double grabSeconds, double compareSeconds, bool moving) {
    if (m_grabs > 0 && m_lastMoving) {
        const double interval = at - m_lastAt;
        ++m_movingIntervals;
        m_movingIntervalSum += interval;
        m_longestMovingInterval = std::max(m_longestMovingInterval, interval);
    }
    ++m_grabs;
    m_lastAt = at;
    m_lastMoving = moving;
    m_grabSum += grabSeconds;
    m_longestGrab = std::max(m_longestGrab, grabSeconds);
    m_compareSum += compareSeconds;
    m_longestCompare = std::max(m_longestCompare, compareSeconds);
}

QString ManualGrabPace::describe() const {
    const QString waits =
        m_waits ? QString::asprintf(", waited for the analysis %d times (%.0fms)", m_waits, m_waitSum * 1000.0)
                : QString();
    return QString::asprintf(
               "%d grabs; every %.0fms (longest %.0fms) while the page moved; grab %.0fms (longest %.0fms), "
               "comparison %.0fms (longest %.0fms)",
               m_grabs, meanMovingInterval() * 1000.0, m_longestMovingInterval * 1000.0, meanGrab() * 1000.0,
               m_longestGrab * 1000.0, meanCompare() * 1000.0, m_longestCompare * 1000.0) +
           waits;
}
