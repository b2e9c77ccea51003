#pragma once

#include <QObject>

class RecorderState;
class RecordingOverlays;

// Whether a take is under way: from the countdown's first second (or the
// start, without a countdown) until the take has ended, the countdown was
// cancelled or the start failed. While it is, nothing of ours may appear in
// the picture: the shell holds desktop notices and keeps cards clear.
//
// It becomes true at once. It becomes false only once the event loop has
// come back to a turn where the take is still not under way: a take passes
// through moments with no flag set (the countdown's end before the start
// request, the starting flag cleared just before the recording flag is
// set), and letting go there would show held notices over the first frames.
// Main thread only.
class TakeUnderway : public QObject {
    Q_OBJECT
public:
    TakeUnderway(RecorderState &recorder, RecordingOverlays &overlays, QObject *parent = nullptr);

    bool isUnderway() const { return m_underway; }

Q_SIGNALS:
    void underwayChanged(bool underway);

private:
    bool takeInProgress() const;
    void recheck();
    void settle();

    RecorderState &m_recorder;
    RecordingOverlays &m_overlays;
    bool m_underway = false;
    bool m_settling = false;
};
