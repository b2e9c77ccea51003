/*
 * Builds the set-up panel as a column of header, set-up section and actions, and turns its buttons
 * and keys into calls on the recorder or signals on the events object. Recorder and settings
 * signals lead back to refresh, which rewrites the texts and fits the host window. Between show
 * and hide the panel also runs the microphone meter and the webcam bubble: m_shown pairs their
 * start and end, and m_followed holds the choices last acted on, so that choicesChanged reacts to
 * real differences only.
 */
#include "recording/panel/RecorderControlPanel.h"

#include "ui/PaintKit.h"
#include "ui/RoundedShape.h"
#include "core/AppEvents.h"
#include "core/GlobalHotKeyManager.h"
#include "core/SettingsModel.h"
#include "recording/engine/MicLevelMonitor.h"
#include "recording/panel/MicMeter.h"
#include "recording/panel/RecorderPanelButtons.h"
#include "recording/panel/RecorderPanelTexts.h"
#include "recording/panel/RecorderSetupSection.h"
#include "recording/panel/EdgeOutline.h"
#include "recording/panel/RecorderUI.h"
#include "recording/panel/ToneLabel.h"
#include "recording/session/RecorderManager.h"
#include "ui/VisualEffectView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The secondary label colour's opacity over the text colour.
constexpr double kSecondary = 0.55;

// A hairline across the panel.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        // The opacity comes to 0.5 * 0.2 = 0.1. The temporary painter ends with the statement,
        // which closes the painting.
        QPainter(this).fillRect(rect(), PaintKit::textColor(palette(), 0.5 * 0.2));
    }
};

QString shortcutText(int keyCode, int modifiers) {
    return GlobalHotKeyManager::displayString(keyCode, modifiers);
}

}  // namespace

// The monitor is built from m_s, not from the parameter, which has been moved from by then; m_s
// therefore has to be declared before m_mic.
RecorderControlPanel::RecorderControlPanel(Services services, QWidget *parent)
    : QWidget(parent), m_s(std::move(services)), m_mic(std::make_unique<MicLevelMonitor>(m_s.meterAudio)) {
    setObjectName(QStringLiteral("recorderControlPanel"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    // Background and outline stay out of the column layout; resizeEvent gives them their size and
    // stacking order.
    m_background = new VisualEffectView(VisualEffectMaterial::sidebar, VisualEffectBlending::behindWindow, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    column->addWidget(buildHeader());
    column->addWidget(new Divider(this));
    m_setup = new RecorderSetupSection(
        RecorderSetupSection::Services{m_s.recorder, m_s.settings, m_s.notifier, m_s.cameraAccess}, this);
    column->addWidget(m_setup);
    column->addWidget(new Divider(this));
    column->addWidget(buildActions());
    // The pen is made from the palette of the outline passed in, not from a colour captured once
    // at construction.
    m_outline = new EdgeOutline(this, kCornerRadius, [](const QWidget &outline) {
        return QPen(PaintKit::textColor(outline.palette(), 0.14), 0.8);
    });

    connect(m_mic.get(), &MicLevelMonitor::levelChanged, this, [this] { m_setup->meter()->setLevel(m_mic->level()); });
    // Discovery may choose the microphone itself (the first one found), so
    // new lists are followed like new choices.
    connect(&m_s.recorder, &RecorderManager::devicesChanged, this, &RecorderControlPanel::choicesChanged);
    connect(&m_s.recorder, &RecorderManager::choicesChanged, this, &RecorderControlPanel::choicesChanged);
    // Key code and modifiers have separate signals, so both are listed for each shortcut: a change
    // of the modifiers alone must also rewrite the start badge or the tip.
    for (auto signal :
         {&SettingsModel::recordingCountdownChanged, &SettingsModel::showCursorInRecordingChanged,
          &SettingsModel::hotkeyStartRecordingKeyCodeChanged, &SettingsModel::hotkeyStartRecordingModifiersChanged,
          &SettingsModel::hotkeyAreaSnipKeyCodeChanged, &SettingsModel::hotkeyAreaSnipModifiersChanged}) {
        connect(&m_s.settings, signal, this, &RecorderControlPanel::refresh);
    }
    // Keyboard: Return starts (the start button is the panel's default
    // action), Esc closes.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and the keypad's Enter are different keys in Qt, so each needs its own shortcut.
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, &RecorderControlPanel::start);
    }
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &RecorderControlPanel::closePanel);
    setFocusPolicy(Qt::StrongFocus);

    // refresh needs the widgets made by buildActions, so it comes last. The meter is not started
    // here but in showEvent.
    m_followed = followed();
    refresh();
}

// After a normal hide m_shown is false and nothing is left to do. The base destructor can no
// longer reach this class's hideEvent, so the bubble is dismissed here, and the recorder must
// still be alive.
RecorderControlPanel::~RecorderControlPanel() {
    // Deleted while shown (its window went away without hiding first).
    if (m_shown) m_s.recorder.dismissWebcamBubbleIfIdle();
}

QWidget *RecorderControlPanel::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 12);
    row->setSpacing(10);
    row->addWidget(new BrandMark(32, 9, 15, header));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(new ToneLabel(QStringLiteral("Quibra"), 14, QFont::Bold, 1.0, header));
    titles->addWidget(new ToneLabel(QStringLiteral("Screen Recorder"), 11, QFont::Medium, kSecondary, header));
    row->addLayout(titles);
    row->addStretch(1);
    auto *gear = new HeaderCircleButton(QStringLiteral("gearshape.fill"), QStringLiteral("Preferences"), header);
    gear->setObjectName(QStringLiteral("settingsButton"));
    connect(gear, &QAbstractButton::clicked, this, &RecorderControlPanel::openSettings);
    auto *close = new HeaderCircleButton(QStringLiteral("xmark"), QStringLiteral("Close"), header);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QAbstractButton::clicked, this, &RecorderControlPanel::closePanel);
    row->addWidget(gear);
    row->addWidget(close);
    return header;
}

// Creates m_start, m_tip and m_tipText without their final texts, which refresh fills in.
QWidget *RecorderControlPanel::buildActions() {
    auto *area = new QWidget(this);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    m_start = new StartButton(area);
    m_start->setObjectName(QStringLiteral("startButton"));
    connect(m_start, &QAbstractButton::clicked, this, &RecorderControlPanel::start);
    column->addWidget(m_start);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    auto *screenshot =
        new QuickActionTile(QStringLiteral("camera.viewfinder"), RecorderUI::green(), QStringLiteral("Screenshot"),
                            QStringLiteral("Capture a still instead of recording"), area);
    screenshot->setObjectName(QStringLiteral("screenshotTile"));
    connect(screenshot, &QAbstractButton::clicked, this, &RecorderControlPanel::takeScreenshot);
    auto *settings = new QuickActionTile(QStringLiteral("gearshape.fill"), QColor(), QStringLiteral("Settings"),
                                         QStringLiteral("Open Preferences"), area);
    settings->setObjectName(QStringLiteral("settingsTile"));
    connect(settings, &QAbstractButton::clicked, this, &RecorderControlPanel::openSettings);
    tiles->addWidget(screenshot, 1);
    tiles->addWidget(settings, 1);
    column->addLayout(tiles);

    // Bulb and text share one widget so that refresh can hide them together; the stretches on both
    // sides keep them centred.
    m_tip = new QWidget(area);
    m_tip->setObjectName(QStringLiteral("shortcutTip"));
    auto *tip = new QHBoxLayout(m_tip);
    tip->setContentsMargins(0, 0, 0, 0);
    tip->setSpacing(6);
    auto *bulb = new ToneLabel(QString(), 10, QFont::DemiBold, kSecondary, m_tip);
    bulb->setSymbol(QStringLiteral("lightbulb"), 10);
    m_tipText = new ToneLabel(QString(), 10.5, QFont::Normal, kSecondary, m_tip);
    m_tipText->setObjectName(QStringLiteral("shortcutTipText"));
    tip->addStretch(1);
    tip->addWidget(bulb);
    tip->addWidget(m_tipText);
    tip->addStretch(1);
    column->addWidget(m_tip);
    return area;
}

// Both start and refresh ask this, so the button's label and its action agree. With the area scope
// and no area chosen it is true; once an area is set, or in another scope, it is false.
bool RecorderControlPanel::needsAreaSelection() const {
    return m_s.recorder.recordingScope() == RecordingScope::area && !m_s.recorder.selectedArea();
}

// One press does one thing: without an area it only opens the selection, and recording takes
// another call once the area is there.
void RecorderControlPanel::start() {
    if (needsAreaSelection()) {
        m_s.recorder.selectRecordingArea();
        return;
    }
    m_s.recorder.requestStartRecording();
}

void RecorderControlPanel::openSettings() {
    Q_EMIT m_s.events.openSettingsWindow(QStringLiteral("recording"));
}

// The open state is cleared first, then the first visible top-level window with "recorder" in its
// object name is closed and the search ends. The match is case-sensitive, so renaming the host
// window can break closing.
void RecorderControlPanel::closePanel() {
    m_s.recorder.setRecorderOpen(false);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName().contains(QLatin1String("recorder")) && window->isVisible()) {
            window->close();
            return;
        }
    }
}

void RecorderControlPanel::takeScreenshot() {
    // The timer lives on the events object: the panel is usually deleted
    // with its window long before it fires.
    AppEvents *events = &m_s.events;
    // The lambda captures only the events pointer, so it does not touch the panel. It runs from
    // the event loop, after closePanel has returned.
    QTimer::singleShot(kScreenshotDelayMs, events, [events] { Q_EMIT events->triggerAreaSnip(); });
    closePanel();
}

void RecorderControlPanel::refresh() {
    m_setup->refresh();
    const RecorderPanelTexts::StartLabel label = RecorderPanelTexts::startLabel(
        needsAreaSelection(),
        shortcutText(m_s.settings.hotkeyStartRecordingKeyCode(), m_s.settings.hotkeyStartRecordingModifiers()));
    m_start->setLabel(label.symbol, label.text, label.badge);
    const QString tip = RecorderPanelTexts::shortcutTip(
        shortcutText(m_s.settings.hotkeyAreaSnipKeyCode(), m_s.settings.hotkeyAreaSnipModifiers()));
    m_tipText->setText(tip);
    // An empty tip hides the whole line, bulb included, which can change the panel's height;
    // fitting the window therefore comes last.
    m_tip->setVisible(!tip.isEmpty());
    fitWindow();
}

// Takes a snapshot of the choices that matter outside the texts. A microphone is known by its
// name, which is also what the monitor is started with, a camera by its path; without a device the
// field stays empty.
RecorderControlPanel::Followed RecorderControlPanel::followed() const {
    Followed now;
    if (const auto &mic = m_s.recorder.selectedMicrophone()) now.microphone = mic->name;
    if (const auto &camera = m_s.recorder.selectedCamera()) now.camera = camera->path;
    now.scope = m_s.recorder.recordingScope();
    return now;
}

void RecorderControlPanel::choicesChanged() {
    const Followed before = m_followed;
    // The new snapshot is stored before anything is called, so a nested call would compare with
    // the new choices and not act twice.
    m_followed = followed();
    if (m_shown) {
        // Going from one microphone to another calls start with the new name directly; stop is for
        // having none. While the panel is hidden only the snapshot and texts change, and showEvent
        // starts the meter later.
        if (m_followed.microphone != before.microphone) {
            if (m_followed.microphone) {
                m_mic->start(*m_followed.microphone);
            } else {
                m_mic->stop();
            }
        }
        if (m_followed.camera != before.camera || m_followed.scope != before.scope) m_s.recorder.updateWebcamBubble();
    }
    refresh();
}

// Only watches the event: the base class handles it first and its result is returned unchanged.
// The delayed fit is tied to this object, so it is dropped if the panel is deleted before it runs.
bool RecorderControlPanel::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        // Once the layout settled on its new size hint: fitting the window
        // right when the rows change would read the old one, and the window
        // would keep its height with the panel centred in it, every control
        // moved.
        QTimer::singleShot(0, this, &RecorderControlPanel::fitWindow);
    }
    return handled;
}

void RecorderControlPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A resize delivered before the panel became visible skipped the window mask, so the mask is
    // applied again here.
    applyMask();
    // A repeated show event must not start the meter again without a hide in between.
    if (m_shown) return;
    m_shown = true;
    // Choices may have changed since the last snapshot; taking a new one makes later comparisons
    // start from what is started here.
    m_followed = followed();
    if (m_followed.microphone) m_mic->start(*m_followed.microphone);
    m_s.recorder.updateWebcamBubble();
}

void RecorderControlPanel::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Undoes showEvent's work once; a hide without a counted show has nothing to undo.
    if (!m_shown) return;
    m_shown = false;
    m_mic->stop();
    m_s.recorder.dismissWebcamBubbleIfIdle();
}

void RecorderControlPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    // The background goes below the rows and the outline above them, so the edge line is not
    // covered by the content.
    m_background->lower();
    m_outline->setGeometry(rect());
    m_outline->raise();
    applyMask();
}

// The background is cut to the panel's rounded shape. Without a compositor
// a see-through corner would show black, so the window is cut too.
void RecorderControlPanel::applyMask() {
    // A region has whole-pixel edges, so the curved corners become a polygon with rounded
    // coordinates.
    const QRegion shape(roundedShape(QRectF(rect()), kCornerRadius).toFillPolygon().toPolygon());
    m_background->setMask(shape);
    if (isVisible() && QGuiApplication::platformName() == QLatin1String("xcb") &&
        !VisualEffectView::translucencyAvailable()) {
        // A window mask is in window coordinates: with the panel at (0, 20) in its host, the shape
        // moves down by 20.
        window()->setMask(shape.translated(mapTo(window(), QPoint())));
    }
}

// Rows come and go with the scope: the window keeps to the panel's height.
void RecorderControlPanel::fitWindow() {
    QWidget *host = window();
    // A panel that is its own window has no host to fit, and a hidden host is left alone.
    if (host == this || !host->isVisible()) return;
    const int height = host->sizeHint().height();
    // Only the height follows: a hint of 420 takes a host of 480 down to 420 at the same width. An
    // invalid hint is -1 and is ignored.
    if (height > 0 && height != host->height()) host->resize(host->width(), height);
}
