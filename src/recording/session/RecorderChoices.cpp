/*
 * Stores what the next take will use and repairs some of those choices as device lists arrive. The
 * setters store a value and emit choicesChanged; the apply methods replace a list, adjust the
 * matching choice and emit devicesChanged. reconcileDisplays emits both, because a monitor change
 * can alter the list and the choices together. Only system audio is written back to the settings
 * here; resolution and frame rate just start from the defaults kept there.
 */
#include "recording/session/RecorderChoices.h"

#include "core/SettingsModel.h"
#include "platform/MonitorLayout.h"
#include "recording/session/DiskSpace.h"
#include "recording/session/DisplayTopology.h"
#include "recording/session/RecorderDisplays.h"
#include "recording/session/RecordingAreaPicker.h"
#include "recording/session/RecordingTargets.h"
#include "support/SettingsWriteBehind.h"

#include <QPointer>

using RecorderDisplays::byName;

namespace {

constexpr auto kSystemAudioKey = "captureSystemAudio";

}  // namespace

RecorderChoices::RecorderChoices(SettingsModel &settings, RecordingAreaPicker &areaPicker, QObject *parent)
    : QObject(parent), m_settings(settings), m_areaPicker(areaPicker) {
    m_captureSystemAudio = m_settings.store().value(QLatin1String(kSystemAudioKey)).toBool();
    m_resolution = RecordingTargets::resolutionForDefault(m_settings.defaultResolution());
    m_fps = m_settings.defaultFps();
}

void RecorderChoices::setScope(RecordingScope scope) {
    // The only setter that stays silent for an unchanged value; the others emit each time.
    if (m_scope == scope) return;
    m_scope = scope;
    Q_EMIT choicesChanged();
}

void RecorderChoices::setSelectedDisplay(const std::optional<MonitorInfo> &display) {
    m_selectedDisplay = display;
    Q_EMIT choicesChanged();
}

void RecorderChoices::setSelectedWindow(const std::optional<ClientWindow> &window) {
    m_selectedWindow = window;
    Q_EMIT choicesChanged();
}

void RecorderChoices::setSelectedMicrophone(const std::optional<PulseSourceList::Source> &microphone) {
    m_selectedMicrophone = microphone;
    Q_EMIT choicesChanged();
}

void RecorderChoices::setSelectedCamera(const std::optional<VideoDeviceProbe::CaptureDevice> &camera) {
    m_selectedCamera = camera;
    Q_EMIT choicesChanged();
}

void RecorderChoices::setSelectedArea(const std::optional<QRect> &area, const std::optional<MonitorInfo> &display) {
    m_selectedArea = area;
    m_selectedAreaDisplay = display;
    Q_EMIT choicesChanged();
}

void RecorderChoices::setCaptureSystemAudio(bool value) {
    m_captureSystemAudio = value;
    m_settings.store().setValue(QLatin1String(kSystemAudioKey), value);
    SettingsWriteBehind::save(m_settings.store());
    Q_EMIT choicesChanged();
}

void RecorderChoices::setResolution(const QString &resolution) {
    m_resolution = resolution;
    Q_EMIT choicesChanged();
}

void RecorderChoices::setFps(int fps) {
    m_fps = fps;
    Q_EMIT choicesChanged();
}

std::optional<QString> RecorderChoices::selectedAreaLabel() const {
    return RecordingTargets::areaLabel(m_selectedArea, m_selectedAreaDisplay);
}

int RecorderChoices::estimatedRecordingWidth() const {
    // Without a display there is no size to work out the chosen resolution against, so the
    // fallback width stands in.
    if (!m_selectedDisplay) return DiskSpace::kFallbackWidth;
    return RecordingTargets::dimensions(m_resolution, m_selectedDisplay->geometry.size()).width();
}

TakeStartChoices RecorderChoices::startChoices() const {
    return TakeStartChoices{m_selectedDisplay, m_selectedMicrophone, m_resolution, m_fps};
}

void RecorderChoices::pickArea() {
    // The pick may end after this object is gone, so the callback holds a QPointer and not a bare
    // this.
    QPointer<RecorderChoices> self(this);
    m_areaPicker.pick(kAreaHint, [self](std::optional<QRect> area) {
        if (!self || !area) return;  // cancelled: the earlier area stays
        // The display found for the area wins; failing that, the previous area's display is used,
        // then the selected one. If all three are missing, the area is stored without a display.
        std::optional<MonitorInfo> display = RecordingTargets::displayForArea(*area, self->m_displays);
        if (!display) display = self->m_selectedAreaDisplay;
        if (!display) display = self->m_selectedDisplay;
        self->setSelectedArea(area, display);
    });
}

void RecorderChoices::applyDisplays(const MonitorList &displays) {
    // An unreadable display changes nothing.
    if (displays.isEmpty()) return;
    m_displays = displays;
    // Only an empty choice is filled here; a display already chosen is left as it is, and
    // reconcileDisplays is what refreshes or replaces it.
    if (!m_selectedDisplay) m_selectedDisplay = MonitorLayout::primary(displays);
    Q_EMIT devicesChanged();
}

void RecorderChoices::applyWindows(const QList<ClientWindow> &windows) {
    m_windows = windows;
    std::optional<ClientWindow> kept;
    // The match is by id, and the fresh entry replaces the stored one, so its other data is
    // renewed too. With 7 chosen and windows 4, 7, 9 the new 7 is kept; with 4, 9 the choice moves
    // to 4; with an empty list it is cleared.
    for (const ClientWindow &window : windows) {
        if (m_selectedWindow && window.id == m_selectedWindow->id) kept = window;
    }
    m_selectedWindow = kept ? kept : (windows.isEmpty() ? std::nullopt : std::optional(windows.first()));
    Q_EMIT devicesChanged();
}

void RecorderChoices::applyMicrophones(const QList<PulseSourceList::Source> &microphones) {
    m_microphones = microphones;
    // A microphone already chosen stays even when the new list lacks it; the first one is taken
    // only when none is chosen.
    if (!m_selectedMicrophone && !microphones.isEmpty()) m_selectedMicrophone = microphones.first();
    Q_EMIT devicesChanged();
}

void RecorderChoices::applyCameras(const QList<VideoDeviceProbe::CaptureDevice> &cameras) {
    m_cameras = cameras;
    // An unplugged camera is let go; none is ever chosen by default.
    if (m_selectedCamera && !cameras.contains(*m_selectedCamera)) m_selectedCamera.reset();
    Q_EMIT devicesChanged();
}

void RecorderChoices::reconcileDisplays(const MonitorList &displays) {
    if (displays.isEmpty()) return;
    const QSet<QString> active = RecorderDisplays::names(displays);
    m_displays = displays;
    const std::optional<MonitorInfo> fallback = MonitorLayout::primary(displays);
    const auto idOf = [](const std::optional<MonitorInfo> &display) {
        return display ? std::optional(display->name) : std::nullopt;
    };
    // byName finds nothing for a name outside the list, so the loss test has to come first; a lost
    // or missing choice takes the primary monitor instead.
    if (!m_selectedDisplay || DisplayTopology::recordingDisplayWasLost(idOf(m_selectedDisplay), active)) {
        m_selectedDisplay = fallback;
    } else {
        m_selectedDisplay = byName(displays, m_selectedDisplay->name);  // its geometry may have changed
    }
    // Area and display are cleared together, since the area was picked on that display.
    if (DisplayTopology::recordingDisplayWasLost(idOf(m_selectedAreaDisplay), active)) {
        m_selectedAreaDisplay.reset();
        m_selectedArea.reset();
    }
    Q_EMIT devicesChanged();
    Q_EMIT choicesChanged();
}
