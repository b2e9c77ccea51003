/*
 * Builds the set-up rows and keeps them in step with the recorder and the settings, which hold the
 * actual choices. Switches and pickers get a pair of closures to read and write a value; menus map
 * the chosen entry's key back to a device, display or window and pass that on. The constructor
 * creates the controls once and ends with refresh(), which shows the rows that fit the recording
 * scope, refills the menus and asks for repaints. Nothing here subscribes to changes, so the owner
 * calls refresh() after one.
 */
#include "recording/panel/RecorderSetupSection.h"

#include "ui/SymbolIcon.h"
#include "core/Brand.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "recording/panel/MicMeter.h"
#include "recording/panel/NativeQualityRow.h"
#include "recording/panel/PanelMenus.h"
#include "recording/panel/PanelRow.h"
#include "recording/panel/RecorderPanelButtons.h"
#include "recording/panel/RecorderPanelTexts.h"
#include "recording/panel/RecorderUI.h"
#include "recording/panel/ScopeSelector.h"
#include "recording/panel/TogglePill.h"
#include "recording/panel/ToneLabel.h"
#include "recording/session/RecorderManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kOn = QStringLiteral("On");
const QString kOff = QStringLiteral("Off");

// Callers add their children through box->layout(). The zero margins keep nested boxes aligned
// with the row around them.
QWidget *hstack(int spacing, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return box;
}

QLabel *secondaryText(const QString &text, double pixels, QFont::Weight weight, QWidget *parent) {
    return new ToneLabel(text, pixels, weight, 0.55, parent);
}

// The first entry, unless one is chosen already.
template <typename T>
std::optional<T> keepOrFirst(const std::optional<T> &selected, const QList<T> &available) {
    // A selection is kept as it is, without a look at `available`. With no selection and an empty
    // list the result is empty, so the switch that asked stays off.
    if (selected) return selected;
    if (available.isEmpty()) return std::nullopt;
    return available.first();
}

}  // namespace

// The order of the addWidget() calls is the order on screen. Rows for different scopes share the
// column, and refresh() hides those that do not apply.
RecorderSetupSection::RecorderSetupSection(Services services, QWidget *parent)
    : QWidget(parent), m_s(std::move(services)) {
    // The closures below hold on to these two objects, not to copies, so both must outlive the
    // controls.
    RecorderManager &recorder = m_s.recorder;
    SettingsModel &settings = m_s.settings;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    // The first closure reads the scope and the second writes it. The section stores no scope of
    // its own that could drift from the recorder's.
    m_scope = new ScopeSelector({[&recorder] { return recorder.recordingScope(); },
                                 [&recorder](const RecordingScope &scope) { recorder.setRecordingScope(scope); }},
                                Brand::accent(), this);
    m_scope->setObjectName(QStringLiteral("scopeSelector"));
    column->addWidget(m_scope);
    column->addWidget(buildTargetRows());
    column->addWidget(buildMicrophoneRow());
    column->addWidget(buildCameraRow());

    m_systemAudio = new TogglePill({[&recorder] { return recorder.captureSystemAudio(); },
                                    [&recorder](const bool &on) { recorder.setCaptureSystemAudio(on); }},
                                   kOn, kOff, RecorderUI::green(), this);
    m_systemAudio->setObjectName(QStringLiteral("systemAudioSwitch"));
    column->addWidget(new PanelRow(QStringLiteral("speaker.wave.2.fill"), RecorderUI::green(), QStringLiteral("System"),
                                   m_systemAudio, this));

    // Each option's label is also its value, so rewording a label alone is fine, but changing the
    // second string changes what the recorder receives.
    m_quality =
        new MiniSegmented<QString>({{QStringLiteral("720p"), QStringLiteral("720p")},
                                    {QStringLiteral("1080p"), QStringLiteral("1080p")},
                                    {QStringLiteral("4K"), QStringLiteral("4K")},
                                    {QStringLiteral("Native"), QStringLiteral("Native")}},
                                   {[&recorder] { return recorder.recordingResolution(); },
                                    [&recorder](const QString &value) { recorder.setRecordingResolution(value); }},
                                   Brand::accent(), this);
    m_quality->setObjectName(QStringLiteral("qualityPicker"));
    m_quality->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_quality);
    // Takes the place of the resolution picker when the scope is not the whole screen; refresh()
    // shows exactly one of the two.
    m_nativeQuality = new NativeQualityRow(this);
    m_nativeQuality->setObjectName(QStringLiteral("nativeQualityRow"));
    column->addWidget(m_nativeQuality);
    column->addWidget(buildFrameRateLine());

    // This choice goes to the settings, unlike the scope, audio, quality and frame rate, which go
    // to the recorder.
    m_cursor = new MiniSegmented<bool>({{QStringLiteral("Show"), true}, {QStringLiteral("Hide"), false}},
                                       {[&settings] { return settings.showCursorInRecording(); },
                                        [&settings](const bool &show) { settings.setShowCursorInRecording(show); }},
                                       Brand::accent(), this);
    m_cursor->setObjectName(QStringLiteral("cursorPicker"));
    m_cursor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(
        new PanelRow(QStringLiteral("cursorarrow"), RecorderUI::orange(), QStringLiteral("Cursor"), m_cursor, this));

    m_windowNote = secondaryText(RecorderPanelTexts::kWindowNote, 10, QFont::Normal, this);
    m_windowNote->setObjectName(QStringLiteral("windowNote"));
    m_windowNote->setWordWrap(true);
    m_windowNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_windowNote);

    // Has to come last: it uses nearly every control made above and in the build functions,
    // without null checks.
    refresh();
}

// Creates all three target rows up front; refresh() then shows the one that matches the scope.
// Switching scope therefore only changes visibility, and no menu has to be rebuilt or reconnected.
QWidget *RecorderSetupSection::buildTargetRows() {
    RecorderManager &recorder = m_s.recorder;
    auto *rows = new QWidget(this);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_displayMenu = PanelMenus::make(QStringLiteral("displayMenu"), rows);
    // QComboBox emits activated() only when the user picks an entry, so refilling the menu in
    // refreshMenus() does not write back to the recorder. The entry is looked up by name, not by
    // its index, because the recorder's list may have changed since the menu was filled. A name
    // that is gone changes nothing.
    connect(m_displayMenu, &QComboBox::activated, this, [this, &recorder](int index) {
        const QString name = PanelMenus::keyAt(m_displayMenu, index);
        for (const MonitorInfo &display : recorder.availableDisplays()) {
            if (display.name == name) recorder.setSelectedDisplay(display);
        }
    });
    m_displayRow =
        new PanelRow(QStringLiteral("display"), Brand::accent(), QStringLiteral("Display"), m_displayMenu, rows);

    // Holds the menu and the "No windows" text side by side; refreshMenus() shows one or the
    // other.
    auto *windowContent = hstack(0, rows);
    m_windowMenu = PanelMenus::make(QStringLiteral("windowMenu"), windowContent);
    connect(m_windowMenu, &QComboBox::activated, this, [this, &recorder](int index) {
        const QString id = PanelMenus::keyAt(m_windowMenu, index);
        for (const ClientWindow &window : recorder.availableWindows()) {
            // Menu keys are strings, so the numeric id is compared in the same text form in which
            // refreshMenus() stored it. Titles would not do, as two windows can share one.
            if (QString::number(window.id) == id) recorder.setSelectedWindow(window);
        }
    });
    m_noWindows = secondaryText(RecorderPanelTexts::kNoWindows, 11, QFont::Normal, windowContent);
    m_noWindows->setObjectName(QStringLiteral("noWindows"));
    windowContent->layout()->addWidget(m_windowMenu);
    windowContent->layout()->addWidget(m_noWindows);
    m_windowRow =
        new PanelRow(QStringLiteral("macwindow"), Brand::accent(), QStringLiteral("Window"), windowContent, rows);

    m_areaChip = new AreaChip(rows);
    m_areaChip->setObjectName(QStringLiteral("areaButton"));
    // The chip does not change its own label here. It shows the new area at the next refresh().
    connect(m_areaChip, &QAbstractButton::clicked, this, [&recorder] { recorder.selectRecordingArea(); });
    m_areaRow = new PanelRow(QStringLiteral("crop"), Brand::accent(), QStringLiteral("Area"), m_areaChip, rows);

    column->addWidget(m_displayRow);
    column->addWidget(m_windowRow);
    column->addWidget(m_areaRow);
    return rows;
}

// Meter, switch and menu all show the one microphone selection in the recorder: the switch sets or
// clears it, and the menu replaces it.
QWidget *RecorderSetupSection::buildMicrophoneRow() {
    RecorderManager &recorder = m_s.recorder;
    auto *content = hstack(8, this);
    m_meter = new MicMeter(5, content);
    m_meter->setObjectName(QStringLiteral("micMeter"));
    m_micSwitch = new TogglePill({[this] { return micOn(); }, [this](const bool &on) { setMicOn(on); }}, kOn, kOff,
                                 RecorderUI::green(), content);
    m_micSwitch->setObjectName(QStringLiteral("micSwitch"));
    m_micMenu = PanelMenus::make(QStringLiteral("micMenu"), content);
    connect(m_micMenu, &QComboBox::activated, this, [this, &recorder](int index) {
        const QString name = PanelMenus::keyAt(m_micMenu, index);
        // Unlike the display menu, a key without a match clears the selection. That is how "No
        // Microphone" turns the microphone off, and a source that has vanished since the menu was
        // filled ends the same way.
        std::optional<PulseSourceList::Source> chosen;
        for (const auto &source : recorder.availableMicrophones()) {
            if (source.name == name) chosen = source;
        }
        recorder.setSelectedMicrophone(chosen);
    });
    content->layout()->addWidget(m_meter);
    content->layout()->addWidget(m_micSwitch);
    content->layout()->addWidget(m_micMenu);
    return new PanelRow(QStringLiteral("mic.fill"), RecorderUI::purple(), QStringLiteral("Mic"), content, this);
}

QWidget *RecorderSetupSection::buildCameraRow() {
    RecorderManager &recorder = m_s.recorder;
    auto *content = hstack(0, this);
    m_cameraScreenAndArea = secondaryText(RecorderPanelTexts::kScreenAndAreaOnly, 10.5, QFont::Medium, content);
    m_cameraScreenAndArea->setObjectName(QStringLiteral("cameraScreenAndAreaOnly"));
    // Switch and menu share a box so that refresh() can swap both for the "Screen & Area only"
    // text with one call.
    m_cameraControls = hstack(8, content);
    m_cameraSwitch = new TogglePill({[this] { return cameraOn(); }, [this](const bool &on) { setCameraOn(on); }}, kOn,
                                    kOff, RecorderUI::cyan(), m_cameraControls);
    m_cameraSwitch->setObjectName(QStringLiteral("cameraSwitch"));
    m_cameraMenu = PanelMenus::make(QStringLiteral("cameraMenu"), m_cameraControls);
    connect(m_cameraMenu, &QComboBox::activated, this, [this, &recorder](int index) {
        const QString path = PanelMenus::keyAt(m_cameraMenu, index);
        // Stays empty for "No Camera" and for a camera that is gone, which clears the selection.
        // Cameras are matched by path because two of the same model can carry the same name.
        std::optional<VideoDeviceProbe::CaptureDevice> chosen;
        for (const auto &camera : recorder.availableCameras()) {
            if (camera.path == path) chosen = camera;
        }
        recorder.setSelectedCamera(chosen);
    });
    m_cameraControls->layout()->addWidget(m_cameraSwitch);
    m_cameraControls->layout()->addWidget(m_cameraMenu);
    content->layout()->addWidget(m_cameraScreenAndArea);
    content->layout()->addWidget(m_cameraControls);
    return new PanelRow(QStringLiteral("video.fill"), RecorderUI::cyan(), QStringLiteral("Camera"), content, this);
}

QWidget *RecorderSetupSection::buildFrameRateLine() {
    RecorderManager &recorder = m_s.recorder;
    SettingsModel &settings = m_s.settings;
    auto *line = hstack(10, this);
    // The cast holds because hstack() always installs a QHBoxLayout. It is needed for
    // addStretch(), which QLayout does not offer.
    auto *row = static_cast<QHBoxLayout *>(line->layout());
    m_fps = new MiniSegmented<int>({{QStringLiteral("30 fps"), 30}, {QStringLiteral("60 fps"), 60}},
                                   {[&recorder] { return recorder.recordingFps(); },
                                    [&recorder](const int &fps) { recorder.setRecordingFps(fps); }},
                                   Brand::accent(), line);
    m_fps->setObjectName(QStringLiteral("fpsPicker"));
    auto *timer = new QLabel(line);
    timer->setPixmap(SymbolIcon::pixmap(QStringLiteral("timer"), 12, RecorderUI::red(), devicePixelRatioF()));
    m_countdown = PanelMenus::make(QStringLiteral("countdownMenu"), line, 72);
    connect(m_countdown, &QComboBox::activated, this, [this, &settings](int index) {
        // The key is the number of seconds as text, so "5s" arrives as "5" and is stored as 5.
        // toInt() gives 0 for text that is not a number, which is the value of "Off".
        settings.setRecordingCountdown(PanelMenus::keyAt(m_countdown, index).toInt());
    });
    row->addWidget(m_fps);
    // Takes up the spare width, which keeps the frame rate at the left and the timer with its menu
    // at the right.
    row->addStretch(1);
    row->addWidget(timer);
    row->addWidget(m_countdown);
    return line;
}

// "On" is not stored anywhere; it means that a microphone is selected. The switch, the meter and
// the menu therefore cannot disagree.
bool RecorderSetupSection::micOn() const {
    return m_s.recorder.selectedMicrophone().has_value();
}

// Switching on keeps a present selection or takes the first microphone. Switching off clears it,
// so the earlier choice is not remembered: with A and B listed and B selected, off and on again
// ends at A.
void RecorderSetupSection::setMicOn(bool on) {
    RecorderManager &recorder = m_s.recorder;
    // Nothing to ask first: the sound server has no access prompt, and a
    // microphone that does not open leaves the meter at zero.
    recorder.setSelectedMicrophone(on ? keepOrFirst(recorder.selectedMicrophone(), recorder.availableMicrophones())
                                      : std::nullopt);
}

bool RecorderSetupSection::cameraOn() const {
    return m_s.recorder.selectedCamera().has_value();
}

void RecorderSetupSection::setCameraOn(bool on) {
    RecorderManager &recorder = m_s.recorder;
    // Handled before the access check, so a camera can be switched off even when access is
    // refused.
    if (!on) {
        recorder.setSelectedCamera(std::nullopt);
        return;
    }
    // The probe is tested before it is called because calling an empty std::function throws.
    if (m_s.cameraAccess && !m_s.cameraAccess()) {
        m_s.notifier.send(RecorderPanelTexts::kCameraAccessTitle, RecorderPanelTexts::kCameraAccessBody, false, true);
        // Leaves the selection untouched, so a switch that was off stays off while the user reads
        // the message.
        return;
    }
    // If no camera is listed this passes an empty selection, and cameraOn() goes on reporting
    // false.
    recorder.setSelectedCamera(keepOrFirst(recorder.selectedCamera(), recorder.availableCameras()));
}

// Reads the state and adjusts the widgets without changing any choice, so it can be called as
// often as needed. Visibility follows the scope, and the texts and menus follow the recorder and
// the settings.
void RecorderSetupSection::refresh() {
    const RecorderManager &recorder = m_s.recorder;
    const RecordingScope scope = recorder.recordingScope();
    const bool window = scope == RecordingScope::window;
    m_displayRow->setVisible(scope == RecordingScope::screen);
    m_windowRow->setVisible(window);
    m_areaRow->setVisible(scope == RecordingScope::area);
    // The label is passed on only while an area is selected; otherwise the chip falls back to its
    // prompt and crop symbol.
    m_areaChip->setAreaLabel(recorder.selectedArea() ? recorder.selectedAreaLabel() : std::nullopt);

    m_meter->setActive(micOn());
    m_cameraScreenAndArea->setVisible(window);
    m_cameraControls->setVisible(!window);
    m_quality->setVisible(scope == RecordingScope::screen);
    m_nativeQuality->setVisible(scope != RecordingScope::screen);
    // Only an area has a size to show here. For the other scopes the detail is cleared, so no
    // earlier area's label lingers.
    m_nativeQuality->setDetail(scope == RecordingScope::area ? recorder.selectedAreaLabel() : std::nullopt);
    m_windowNote->setVisible(window);
    refreshMenus();
    // These controls fetch their values through the closures they were given, so they need only a
    // repaint and no new value. The element type is spelled out because the pointers have
    // different classes and a common type would not be deduced.
    for (QWidget *control : std::initializer_list<QWidget *>{m_scope, m_micSwitch, m_cameraSwitch, m_systemAudio,
                                                             m_quality, m_fps, m_cursor}) {
        control->update();
    }
}

// Each menu is handled alike: build text and key pairs from the recorder's current list, then pass
// them to PanelMenus::sync() with the key of the current selection. The keys must stay the ones
// the activated() handlers compare with: display name, window id, source name, camera path and
// seconds.
void RecorderSetupSection::refreshMenus() {
    const RecorderManager &recorder = m_s.recorder;
    QList<PanelMenus::Item> displays;
    for (const MonitorInfo &display : recorder.availableDisplays()) {
        displays.append({RecorderPanelTexts::displayItem(display), display.name});
    }
    const auto &selectedDisplay = recorder.selectedDisplay();
    // Without a selected display an empty optional is passed, meaning no key at all. Both branches
    // name the optional type because the conditional operator needs a common one.
    PanelMenus::sync(m_displayMenu, displays,
                     selectedDisplay ? std::optional(selectedDisplay->name) : std::optional<QString>());

    QList<PanelMenus::Item> windows;
    for (const ClientWindow &window : recorder.availableWindows()) {
        windows.append({RecorderPanelTexts::windowItem(window), QString::number(window.id)});
    }
    const auto &selectedWindow = recorder.selectedWindow();
    PanelMenus::sync(m_windowMenu, windows,
                     selectedWindow ? std::optional(QString::number(selectedWindow->id)) : std::optional<QString>());
    m_windowMenu->setVisible(!windows.isEmpty());
    m_noWindows->setVisible(windows.isEmpty());

    // The "off" entry comes first and is present even when no microphone is found, so this menu is
    // never empty.
    QList<PanelMenus::Item> microphones{{QStringLiteral("No Microphone"), QString()}};
    for (const auto &source : recorder.availableMicrophones()) {
        microphones.append({RecorderPanelTexts::microphoneItem(source), source.name});
    }
    const auto &mic = recorder.selectedMicrophone();
    // With no microphone selected the optional is not empty but holds an empty key, the one given
    // to "No Microphone" above. This points at that entry, whereas the display and window menus
    // pass no key.
    PanelMenus::sync(m_micMenu, microphones, mic ? std::optional(mic->name) : std::optional(QString()));
    PanelMenus::setOn(m_micMenu, micOn());

    QList<PanelMenus::Item> cameras{{QStringLiteral("No Camera"), QString()}};
    for (const auto &camera : recorder.availableCameras()) {
        cameras.append({RecorderPanelTexts::cameraItem(camera), camera.path});
    }
    const auto &camera = recorder.selectedCamera();
    // Follows the microphone menu: no selected camera maps to the key of "No Camera".
    PanelMenus::sync(m_cameraMenu, cameras, camera ? std::optional(camera->path) : std::optional(QString()));
    PanelMenus::setOn(m_cameraMenu, cameraOn());

    QList<PanelMenus::Item> countdown;
    for (const auto &[text, seconds] : RecorderPanelTexts::countdownOptions()) {
        countdown.append({text, QString::number(seconds)});
    }
    // The stored seconds are turned into a key in the same way as the entries: 10 becomes "10" and
    // matches "10s". A stored value outside the offered ones matches no entry.
    PanelMenus::sync(m_countdown, countdown, QString::number(m_s.settings.recordingCountdown()));
}
