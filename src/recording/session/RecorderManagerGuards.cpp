// The recorder's disk-space and display-loss guards.

#include "recording/session/RecorderManager.h"

#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "platform/MonitorLayout.h"
#include "recording/session/DiskSpace.h"
#include "recording/session/DisplayTopology.h"
#include "recording/session/RecorderDisplays.h"
#include "support/AppLog.h"

#include <QTimer>

using RecorderDisplays::byName;
using RecorderDisplays::names;

// An estimate for the disk check: it goes by the selected display and resolution even when the
// take will be of a window or an area. With "1080p" on a 2560×1440 display it gives 1920.
int RecorderManager::estimatedRecordingWidth() const {
    if (!m_selectedDisplay) return DiskSpace::kFallbackWidth;
    return RecordingTargets::dimensions(m_resolution, m_selectedDisplay->geometry.size()).width();
}

bool RecorderManager::hasRoomToRecord() {
    return m_diskGuard.hasRoomToRecord(m_s.settings.getSaveDirectory(), estimatedRecordingWidth());
}

void RecorderManager::stopIfDiskIsFull() {
    // The recording test comes first, so the disk is not queried while nothing records.
    if (isRecording() && m_diskGuard.diskIsFull(m_s.settings.getSaveDirectory())) stopRecording();
}

void RecorderManager::handleDisplayReconfiguration() {
    const MonitorList displays = m_s.devices.displays();
    logg(LogArea::recorder, QStringLiteral("display reconfiguration — %1 display(s) attached").arg(displays.size()));
    if (isRecording() && DisplayTopology::recordingDisplayWasLost(m_recordingDisplayID, names(displays))) {
        // The selection stays as it was until the second look has decided whether the display is
        // really gone.
        checkLostDisplay(displays, false);
        return;
    }
    reconcileDisplaySelection(displays);
}

void RecorderManager::checkLostDisplay(const MonitorList &displays, bool final) {
    if (!final) {
        // A reconfiguring output often vanishes for a moment: look again
        // before ending the take.
        if (m_displayRecheckPending) return;
        // Folds a burst of display changes into one timer. It is cleared before the second look,
        // so a later loss can start a new wait.
        m_displayRecheckPending = true;
        // With `this` as context, the timer never fires into a destroyed manager.
        QTimer::singleShot(m_timing.displayRecheckMs, this, [this] {
            m_displayRecheckPending = false;
            // Asks for the displays again, because the list from the first look is out of date by
            // now.
            checkLostDisplay(m_s.devices.displays(), true);
        });
        return;
    }
    // During the wait the take may have ended or its display come back. Then only the selection
    // update that the first look skipped is left to do.
    if (!isRecording() || !DisplayTopology::recordingDisplayWasLost(m_recordingDisplayID, names(displays))) {
        reconcileDisplaySelection(displays);
        return;
    }
    logg(LogArea::recorder, QStringLiteral("recording display %1 was disconnected — stopping to save the take")
                                .arg(m_recordingDisplayID.value_or(QStringLiteral("0"))));
    m_s.notifier.send(
        QStringLiteral("Recording Stopped — Display Disconnected"),
        QStringLiteral("The screen being recorded was unplugged. Everything captured up to now has been saved."), false,
        false);
    stopRecording();
}

void RecorderManager::reconcileDisplaySelection(const MonitorList &displays) {
    // An empty list means the displays could not be read, so the last known list and selection are
    // kept.
    if (displays.isEmpty()) return;
    const QSet<QString> active = names(displays);
    m_displays = displays;
    const std::optional<MonitorInfo> fallback = MonitorLayout::primary(displays);
    const auto idOf = [](const std::optional<MonitorInfo> &display) {
        return display ? std::optional(display->name) : std::nullopt;
    };
    if (!m_selectedDisplay || DisplayTopology::recordingDisplayWasLost(idOf(m_selectedDisplay), active)) {
        m_selectedDisplay = fallback;
    } else {
        m_selectedDisplay = byName(displays, m_selectedDisplay->name);  // its geometry may have changed
    }
    if (DisplayTopology::recordingDisplayWasLost(idOf(m_selectedAreaDisplay), active)) {
        // The area lies on that display, so the two are dropped together.
        m_selectedAreaDisplay.reset();
        m_selectedArea.reset();
    }
    Q_EMIT devicesChanged();
    Q_EMIT choicesChanged();
}
