#pragma once

#include "platform/MonitorInfo.h"

#include <QObject>

class RecorderChoices;
class RecorderState;
class RecordingDevices;
class TakeSession;
class UserNotifier;

// Follows the monitors (the screens Qt follows, RandR on X11). When the
// monitor of a running take is gone, and still gone a moment later, the take
// is stopped and saved with a notice; otherwise the recorder's display
// choices are repaired. Main thread only.
class DisplayLossGuard : public QObject {
    Q_OBJECT
public:
    // `recheckMs`: how long a vanished monitor gets to come back (RandR often
    // drops and re-adds an output while it reconfigures).
    DisplayLossGuard(RecorderState &state, RecorderChoices &choices, RecordingDevices &devices, UserNotifier &notifier,
                     TakeSession &session, int recheckMs, QObject *parent = nullptr);

    // The monitors changed.
    void handleReconfiguration();

private:
    void followScreens();
    void checkLostDisplay(const MonitorList &displays, bool final);
    bool recordingDisplayLost(const MonitorList &displays) const;

    RecorderState &m_state;
    RecorderChoices &m_choices;
    RecordingDevices &m_devices;
    UserNotifier &m_notifier;
    TakeSession &m_session;
    int m_recheckMs;
    bool m_recheckPending = false;
};
