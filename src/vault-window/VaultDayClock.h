#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// The vault window's sense of the day: "now" from the clock it is given
// (tests) or the system's, and dayChanged() a second past each midnight, when
// the date sections and date texts must be made again. Main thread only.
class VaultDayClock : public QObject {
    Q_OBJECT
public:
    using NextMidnight = std::function<QDateTime(const QDateTime &now)>;

    // `clock` may be empty (the system clock); `nextMidnight` says when the
    // day after `now` begins in the window's calendar.
    VaultDayClock(std::function<QDateTime()> clock, NextMidnight nextMidnight, QObject *parent = nullptr);

    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    // Waits for the next midnight as seen from now (once; again after each).
    void schedule();

Q_SIGNALS:
    void dayChanged();

private:
    std::function<QDateTime()> m_clock;
    NextMidnight m_nextMidnight;
    QTimer m_timer;
};
