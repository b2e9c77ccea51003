/*
 * Listens to Qt's screen signals and, at each change, either arranges a second look at the
 * recorded monitor or has the display choices repaired. Control runs from followScreens to
 * handleReconfiguration and on to checkLostDisplay, which is called first to start the timer and
 * then, with final set, to decide. The signals only say that something changed; the monitors
 * themselves are listed by RecordingDevices.
 */
#include "recording/session/DisplayLossGuard.h"

#include "core/UserNotifier.h"
#include "recording/session/DisplayTopology.h"
#include "recording/session/RecorderChoices.h"
#include "recording/session/RecorderDisplays.h"
#include "recording/session/RecorderState.h"
#include "recording/session/RecordingDevices.h"
#include "recording/session/TakeSession.h"
#include "support/AppLog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

DisplayLossGuard::DisplayLossGuard(RecorderState &state, RecorderChoices &choices, RecordingDevices &devices,
                                   UserNotifier &notifier, TakeSession &session, int recheckMs, QObject *parent)
    : QObject(parent),
      m_state(state),
      m_choices(choices),
      m_devices(devices),
      m_notifier(notifier),
      m_session(session),
      m_recheckMs(recheckMs) {
    followScreens();
}

void DisplayLossGuard::followScreens() {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application there are no screens to follow, and handleReconfiguration runs
    // only when called directly.
    if (!app) return;
    const auto changed = [this] { handleReconfiguration(); };
    // geometryChanged belongs to a single screen, so each screen added later needs its own
    // connection.
    const auto follow = [this, changed](QScreen *screen) { connect(screen, &QScreen::geometryChanged, this, changed); };
    for (QScreen *screen : QGuiApplication::screens()) follow(screen);
    connect(app, &QGuiApplication::screenAdded, this, [follow, changed](QScreen *screen) {
        follow(screen);
        changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, changed);
    connect(app, &QGuiApplication::primaryScreenChanged, this, changed);
}

bool DisplayLossGuard::recordingDisplayLost(const MonitorList &displays) const {
    // A session without a display ID counts as not lost, while an empty monitor list loses
    // whichever display is set.
    return DisplayTopology::recordingDisplayWasLost(m_session.recordingDisplayID(), RecorderDisplays::names(displays));
}

void DisplayLossGuard::handleReconfiguration() {
    const MonitorList displays = m_devices.displays();
    logg(LogArea::recorder, QStringLiteral("display reconfiguration — %1 display(s) attached").arg(displays.size()));
    // The choices are left alone while the loss is in doubt; the second look repairs them if the
    // take goes on.
    if (m_state.isRecording() && recordingDisplayLost(displays)) {
        checkLostDisplay(displays, false);
        return;
    }
    m_choices.reconcileDisplays(displays);
}

void DisplayLossGuard::checkLostDisplay(const MonitorList &displays, bool final) {
    if (!final) {
        // A reconfiguring output often vanishes for a moment: look again
        // before ending the take.
        if (m_recheckPending) return;
        // Further signals of the same burst return above, so they neither add timers nor push back
        // the first one.
        m_recheckPending = true;
        QTimer::singleShot(m_recheckMs, this, [this] {
            // Cleared before the check, so a later loss can start a new wait. The monitors are
            // listed afresh, since the first list is out of date by now.
            m_recheckPending = false;
            checkLostDisplay(m_devices.displays(), true);
        });
        return;
    }
    // The take may have ended during the wait, or the monitor come back; either way only the
    // choices need repair.
    if (!m_state.isRecording() || !recordingDisplayLost(displays)) {
        m_choices.reconcileDisplays(displays);
        return;
    }
    logg(LogArea::recorder, QStringLiteral("recording display %1 was disconnected — stopping to save the take")
                                .arg(m_session.recordingDisplayID().value_or(QStringLiteral("0"))));
    m_notifier.send(
        QStringLiteral("Recording Stopped — Display Disconnected"),
        QStringLiteral("The screen being recorded was unplugged. Everything captured up to now has been saved."), false,
        false);
    m_session.stop();
}
