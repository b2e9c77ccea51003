/*
 * Drives the set-up panel with real mouse and key events and checks what reaches the fake
 * recorder, settings, notifier and application events. Each test gets a new fixture, whose device
 * lists have arrived and whose window is on the screen before the test body runs. Checks go both
 * ways: a click must change the recorder or the settings, and a change made there must show in the
 * controls. Plain comparisons right after an action expect the effect at once, while the QTRY
 * forms turn the event loop for discovery, sound levels, animations and delayed signals.
 */
#include "PanelFixture.h"

#include "recording/engine/MicLevelMonitor.h"
#include "recording/panel/MicMeter.h"
#include "recording/panel/MiniSegmented.h"
#include "recording/panel/NativeQualityRow.h"
#include "recording/panel/RecorderPanelButtons.h"
#include "recording/panel/RecorderPanelTexts.h"
#include "recording/panel/RecorderSetupSection.h"
#include "recording/panel/ScopeSelector.h"
#include "recording/panel/TogglePill.h"
#include "ui/VisualEffectView.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// Picks an item as a user would. Qt emits activated only for a user's own choice, not for
// setCurrentIndex, so it is emitted by hand here. An unknown text records a failure and returns
// before the menu is touched.
void choose(QComboBox *menu, const QString &text) {
    const int index = menu->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    menu->setCurrentIndex(index);
    Q_EMIT menu->activated(index);
}

QStringList items(const QComboBox *menu) {
    QStringList list;
    for (int i = 0; i < menu->count(); ++i) list << menu->itemText(i);
    return list;
}

// Clicks the middle of a segment, in the picker's own coordinates, so that the picker's hit test
// takes part as well.
template <typename T>
void clickSegment(MiniSegmented<T> *picker, int index) {
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
}

}  // namespace

// The set-up panel over a recorder of fakes: every control writes the
// recorder's or the settings' state, the panel follows them back, and its
// actions reach the recorder and the application's events.
class TestRecorderPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test. Discovery answers through the event loop, so the test body starts
    // only once two displays, windows, cameras and microphones are known; otherwise the menus
    // could still be empty.
    void init() {
        f = std::make_unique<PanelFixture>();
        QTRY_VERIFY(
            f->rig.recorder->availableDisplays().size() == 2 && f->rig.recorder->availableWindows().size() == 2 &&
            f->rig.recorder->availableCameras().size() == 2 && f->rig.recorder->availableMicrophones().size() == 2);
        f->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
    }
    // Runs after each test, failed ones included, so no recorder or panel state is carried into
    // the next.
    void cleanup() { f.reset(); }

private:
    // Compares in the panel's coordinates; a widget that just touches the edge still counts as
    // inside. It sits outside the slots section because Qt Test would take a private slot for a
    // test.
    bool insidePanel(const QWidget *widget) const {
        return f->panel->rect().contains(QRect(widget->mapTo(f->panel, QPoint(0, 0)), widget->size()));
    }

private Q_SLOTS:

    // Walks from screen scope to window scope, then to an empty window list and back to screen
    // scope, checking at each stop which controls are shown.
    void scopeAndTargets() {
        RecorderManager &recorder = *f->rig.recorder;
        auto *scope = f->find<ScopeSelector>("scopeSelector");
        auto *displays = f->find<QComboBox>("displayMenu");
        QCOMPARE(items(displays), (QStringList{"Display HDMI-1 · 1280x1024", "Display DP-1 · 1920x1080"}));
        QCOMPARE(displays->currentText(), QStringLiteral("Display DP-1 · 1920x1080"));  // the primary
        choose(displays, "Display HDMI-1 · 1280x1024");
        QCOMPARE(recorder.selectedDisplay()->name, QStringLiteral("HDMI-1"));
        // As wide as its longest item where the row has room, inside the panel.
        QVERIFY(displays->width() >= displays->sizeHint().width());
        QVERIFY(insidePanel(displays));

        QTest::mouseClick(scope, Qt::LeftButton, {}, scope->segmentRect(RecordingScope::window).center());
        QCOMPARE(recorder.recordingScope(), RecordingScope::window);
        QVERIFY(!displays->isVisible());
        auto *windows = f->find<QComboBox>("windowMenu");
        QVERIFY(windows->isVisible());
        // The fixture gives Notes an empty application name, and the menu falls back to "App".
        // Notes also comes first, although the fixture adds Budget before it.
        QCOMPARE(items(windows), (QStringList{"App — Notes", "Sheets — Budget"}));
        choose(windows, "Sheets — Budget");
        // 11 is the id the fixture gave to Budget, so the menu's order has not mixed up the
        // windows.
        QCOMPARE(recorder.selectedWindow()->id, 11u);
        QVERIFY(windows->width() >= windows->sizeHint().width());
        QVERIFY(insidePanel(windows));
        // Window scope: the camera is for screen and area takes, the note
        // shows, and the quality is the target's own.
        QVERIFY(f->find<QLabel>("cameraScreenAndAreaOnly")->isVisible());
        QVERIFY(!f->find<TogglePill>("cameraSwitch")->isVisible());
        QVERIFY(f->find<QLabel>("windowNote")->isVisible());
        QCOMPARE(f->find<QLabel>("windowNote")->text(), RecorderPanelTexts::kWindowNote);
        QVERIFY(!f->find<MiniSegmentedBase>("qualityPicker")->isVisible());
        QVERIFY(f->find<NativeQualityRow>("nativeQualityRow")->isVisible());
        // No size is given for a window; in area scope the same row carries the area's size.
        QVERIFY(!f->find<NativeQualityRow>("nativeQualityRow")->detail());
        // The highlight moves with an animation, and a picture taken earlier would catch it
        // between two segments.
        QTRY_VERIFY(!scope->isSliding());
        saveScreen(*f->panel, "recorder-panel-window-scope");

        // No windows: the text stands in for the menu.
        f->rig.devices.clientWindows.clear();
        // Emptying the fake's list changes nothing by itself; the recorder has to read it again,
        // and its answer comes later.
        recorder.refreshWindows();
        QTRY_VERIFY(f->find<QLabel>("noWindows")->isVisible());
        QVERIFY(!windows->isVisible());

        QTest::mouseClick(scope, Qt::LeftButton, {}, scope->segmentRect(RecordingScope::screen).center());
        QVERIFY(displays->isVisible());
        QVERIFY(f->find<TogglePill>("cameraSwitch")->isVisible());
        QVERIFY(!f->find<QLabel>("windowNote")->isVisible());
        QVERIFY(f->find<MiniSegmentedBase>("qualityPicker")->isVisible());
    }

    // The start button has two roles in area scope: without an area it opens the selection, and
    // with one it starts a take. Its text, symbol and shortcut badge have to change together.
    void areaChipAndStartButton() {
        RecorderManager &recorder = *f->rig.recorder;
        recorder.setRecordingScope(RecordingScope::area);
        auto *chip = f->find<AreaChip>("areaButton");
        auto *start = f->find<StartButton>("startButton");
        QVERIFY(chip->isVisible());
        QCOMPARE(chip->text(), QStringLiteral("Select Area…"));
        QCOMPARE(chip->symbol(), QStringLiteral("crop"));
        QCOMPARE(start->text(), QStringLiteral("Select Area to Record"));
        QCOMPARE(start->symbol(), QStringLiteral("crop"));
        // No shortcut is shown while the button would only open the selection.
        QVERIFY(start->badge().isEmpty());
        // The highlight slides over once drawn.
        f->find<ScopeSelector>("scopeSelector")->repaint();
        QTRY_VERIFY(!f->find<ScopeSelector>("scopeSelector")->isSliding());
        saveScreen(*f->panel, "recorder-panel-area-unset");

        // Both the chip and the start button open the selection; Esc changes nothing.
        QTest::mouseClick(start, Qt::LeftButton);
        // The fake picker keeps the callback it was given, and the test answers it below in place
        // of a user.
        QVERIFY(f->rig.picker.pending);
        QCOMPARE(f->rig.picker.hint, RecorderManager::kAreaHint);
        // Clears the pending callback before calling it, so the check after the next click can
        // only pass on a new one. The empty optional is the answer for a cancelled selection.
        std::exchange(f->rig.picker.pending, nullptr)(std::nullopt);
        QVERIFY(f->rig.engine.requests.isEmpty());
        QCOMPARE(start->text(), QStringLiteral("Select Area to Record"));
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(f->rig.picker.pending);
        // A rectangle of 640 by 360 at (100, 100); the chip and the quality row show its size and
        // leave out its position.
        std::exchange(f->rig.picker.pending, nullptr)(QRect(100, 100, 640, 360));

        QCOMPARE(chip->text(), QStringLiteral("640 × 360"));
        QCOMPARE(chip->symbol(), QStringLiteral("arrow.triangle.2.circlepath"));
        QCOMPARE(f->find<NativeQualityRow>("nativeQualityRow")->detail(), std::optional<QString>("640 × 360"));
        QCOMPARE(start->text(), QStringLiteral("Start Recording"));
        QCOMPARE(start->symbol(), QStringLiteral("record.circle.fill"));
        QCOMPARE(start->badge(), QStringLiteral("Ctrl+Super+R"));
        QTRY_VERIFY(!f->find<ScopeSelector>("scopeSelector")->isSliding());
        saveScreen(*f->panel, "recorder-panel-area-set");
    }

    void startGoesToTheRecorder() {
        // No display chosen: the button still reads Start, and the recorder
        // says what is missing.
        f->rig.recorder->setSelectedDisplay(std::nullopt);
        // -1 is Qt's index for no current item: the menu follows the recorder when the choice is
        // taken away.
        QCOMPARE(f->find<QComboBox>("displayMenu")->currentIndex(), -1);
        auto *start = f->find<StartButton>("startButton");
        QCOMPARE(start->text(), QStringLiteral("Start Recording"));
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(f->rig.notifier.titles(), QStringList{"Recording Failed"});
        // The panel is asked to close even though the take could not start.
        QCOMPARE(f->rig.panelClosed, 1);

        f->rig.recorder->setSelectedDisplay(f->rig.recorder->availableDisplays().first());
        QTest::mouseClick(start, Qt::LeftButton);
        // The request reaches the engine through the event loop, so it is waited for.
        QTRY_COMPARE(f->rig.engine.requests.size(), 1);
        // 1280 is the width of HDMI-1, the first display listed, and not the 1920 of the primary
        // one.
        QCOMPARE(f->rig.engine.requests.first().width, 1280);
    }

    void returnStartsEscapeCloses() {
        f->window->activateWindow();
        // Activation is only a request to the window system, and the key presses below need the
        // window to be active already.
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        QTest::keyClick(f->window.get(), Qt::Key_Return);
        QTRY_COMPARE(f->rig.engine.requests.size(), 1);
        // The fake engine refuses the start, so no take is under way when Escape is pressed.
        f->rig.engine.answerStart(EngineError{"test", 1});
        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QVERIFY(!f->window->isVisible());
    }

    // The selected microphone decides the switch, the menu's enabled state and the meter together.
    // The meter runs only while a microphone is chosen and the panel is shown.
    void microphoneSwitchMenuAndMeter() {
        RecorderManager &recorder = *f->rig.recorder;
        auto *micSwitch = f->find<TogglePill>("micSwitch");
        auto *menu = f->find<QComboBox>("micMenu");
        auto *meter = f->find<MicMeter>("micMeter");
        QCOMPARE(items(menu), (QStringList{"No Microphone", "Microphone", "USB Microphone"}));
        // Discovery chose the first; the shown panel meters it.
        QVERIFY(micSwitch->isOn());
        QVERIFY(f->panel->micMonitor().isRunning());
        // The tone comes from the fake sound source and needs some turns of the event loop to
        // raise the level.
        QTRY_VERIFY(meter->level() > 0.3f);
        QVERIFY(meter->isActive());

        choose(menu, "No Microphone");
        QVERIFY(!recorder.selectedMicrophone());
        QVERIFY(!micSwitch->isOn());
        QVERIFY(!menu->isEnabled());
        QVERIFY(!f->panel->micMonitor().isRunning());
        // Checked without waiting: the last level must not linger once the monitor has stopped.
        QCOMPARE(meter->level(), 0.0f);
        QVERIFY(!meter->isActive());

        // On again: the first listed microphone, and the meter restarts.
        QTest::mouseClick(micSwitch, Qt::LeftButton);
        QCOMPARE(recorder.selectedMicrophone()->name, QStringLiteral("mic"));
        QVERIFY(menu->isEnabled());
        QVERIFY(f->panel->micMonitor().isRunning());
        choose(menu, "USB Microphone");
        QCOMPARE(recorder.selectedMicrophone()->name, QStringLiteral("usb"));
        QTRY_VERIFY(meter->level() > 0.3f);

        // Hiding the panel stops the meter.
        f->window->hide();
        // The USB microphone is still selected here, so it is the hiding alone that stops the
        // monitor.
        QVERIFY(!f->panel->micMonitor().isRunning());

        // With no microphones, switching on selects nothing.
        QTest::mouseClick(micSwitch, Qt::LeftButton);
        // The click above switched the microphone off, so nothing is selected when the list runs
        // empty.
        f->rig.devices.mics.clear();
        recorder.refreshMicrophones();
        // Only the "No Microphone" entry is left.
        QTRY_COMPARE(menu->count(), 1);
        // Asks for the on state directly, where a click would toggle whatever state the switch
        // has.
        f->panel->setupSection()->setMicOn(true);
        QVERIFY(!recorder.selectedMicrophone());
    }

    // The shell shows the panel right after asking for the device lists:
    // the microphone that discovery picks then is metered too.
    void meterFollowsTheMicrophoneDiscoveryPicks() {
        // Drops the fixture from init(), whose discovery is already over; this test needs one
        // whose lists are still on their way.
        f.reset();
        PanelFixture fresh;
        fresh.window->show();
        // Holds because the event loop has not yet delivered the device lists. Waiting for the
        // window to be exposed before this line could let them in.
        QVERIFY(!fresh.rig.recorder->selectedMicrophone());
        QVERIFY(!fresh.panel->micMonitor().isRunning());
        QTRY_VERIFY(fresh.rig.recorder->selectedMicrophone());
        // A plain check: the monitor has to be running as soon as the microphone is selected.
        QVERIFY(fresh.panel->micMonitor().isRunning());
        QTRY_VERIFY(fresh.find<MicMeter>("micMeter")->level() > 0.3f);
    }

    // Switching the camera on asks the probe first. A refusal leaves no camera selected and posts
    // one notice; the bubble shows only while the panel is visible, a camera is chosen and the
    // scope allows it.
    void cameraSwitchFollowsAccess() {
        RecorderManager &recorder = *f->rig.recorder;
        auto *cameraSwitch = f->find<TogglePill>("cameraSwitch");
        auto *menu = f->find<QComboBox>("cameraMenu");
        QCOMPARE(items(menu), (QStringList{"No Camera", "Integrated Camera", "USB Camera"}));
        // Unlike the microphone, no camera is chosen by discovery, so the switch starts off and
        // the menu is disabled.
        QVERIFY(!menu->isEnabled());

        f->cameraAccess = false;
        QTest::mouseClick(cameraSwitch, Qt::LeftButton);
        QVERIFY(!recorder.selectedCamera());
        QCOMPARE(f->rig.notifier.notices.size(), 1);
        const Notice notice = f->rig.notifier.notices.first();
        QCOMPARE(notice.title, QStringLiteral("Camera Access Needed"));
        QCOMPARE(notice.body, QStringLiteral("Quibra can't open a camera. Check that one is connected and that your "
                                             "account may use it."));
        QVERIFY(!notice.sound);
        QVERIFY(notice.critical);

        f->cameraAccess = true;
        // The refused click left the switch off, so this one turns it on and takes the first
        // camera listed.
        QTest::mouseClick(cameraSwitch, Qt::LeftButton);
        QCOMPARE(recorder.selectedCamera()->path, QStringLiteral("/dev/video0"));
        QVERIFY(menu->isEnabled());
        QVERIFY(f->rig.overlays.webcam);  // the bubble follows the camera while shown
        choose(menu, "USB Camera");
        QCOMPARE(recorder.selectedCamera()->path, QStringLiteral("/dev/video2"));

        // Window scope hides the bubble and keeps the choice; back shows it.
        recorder.setRecordingScope(RecordingScope::window);
        QVERIFY(!f->rig.overlays.webcam);
        QCOMPARE(recorder.selectedCamera()->path, QStringLiteral("/dev/video2"));
        recorder.setRecordingScope(RecordingScope::screen);
        QVERIFY(f->rig.overlays.webcam);

        // Closing the idle panel takes the bubble away.
        f->window->hide();
        QVERIFY(!f->rig.overlays.webcam);
        // Hiding the panel kept the camera selected, so this click switches it off.
        QTest::mouseClick(cameraSwitch, Qt::LeftButton);
        QVERIFY(!recorder.selectedCamera());
    }

    void audioQualityRateCursor() {
        RecorderManager &recorder = *f->rig.recorder;
        SettingsModel &settings = f->rig.settings;
        auto *system = f->find<TogglePill>("systemAudioSwitch");
        // The starting value is read and not assumed, so the test holds whichever default the
        // settings have.
        const bool before = recorder.captureSystemAudio();
        QTest::mouseClick(system, Qt::LeftButton);
        QCOMPARE(recorder.captureSystemAudio(), !before);
        // The switch also writes through to the stored settings, which outlive the recorder
        // object.
        QCOMPARE(settings.store().value("captureSystemAudio").toBool(), !before);

        // A class template can't carry Q_OBJECT, so the picker is found by its base class and
        // cast. The cast is unchecked: QString has to be the type the panel built this picker
        // with, as int and bool are for the two below.
        auto *quality = static_cast<MiniSegmented<QString> *>(f->find<MiniSegmentedBase>("qualityPicker"));
        QCOMPARE(quality->label(quality->selectedIndex()), recorder.recordingResolution());
        for (int i = 0; i < quality->count(); ++i) {
            clickSegment(quality, i);
            QCOMPARE(recorder.recordingResolution(), quality->label(i));
        }
        // The loop ends on the last segment, so this also pins "Native" as the last one offered.
        QCOMPARE(recorder.recordingResolution(), QStringLiteral("Native"));

        auto *fps = static_cast<MiniSegmented<int> *>(f->find<MiniSegmentedBase>("fpsPicker"));
        clickSegment(fps, 0);
        QCOMPARE(recorder.recordingFps(), 30);
        clickSegment(fps, 1);
        QCOMPARE(recorder.recordingFps(), 60);

        auto *cursor = static_cast<MiniSegmented<bool> *>(f->find<MiniSegmentedBase>("cursorPicker"));
        // Segment 1 hides the cursor and segment 0 shows it, the reverse of how false and true
        // count.
        clickSegment(cursor, 1);
        QVERIFY(!settings.showCursorInRecording());
        QCOMPARE(cursor->selectedIndex(), 1);
        clickSegment(cursor, 0);
        QVERIFY(settings.showCursorInRecording());
    }

    void countdownMenu_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("seconds");
        QTest::newRow("off") << "Off" << 0;
        QTest::newRow("3") << "3s" << 3;
        QTest::newRow("5") << "5s" << 5;
        QTest::newRow("10") << "10s" << 10;
    }
    // Runs once for each row above. A value the menu doesn't offer is stored first, so that even
    // "Off" is a real change.
    void countdownMenu() {
        QFETCH(QString, item);
        QFETCH(int, seconds);
        auto *menu = f->find<QComboBox>("countdownMenu");
        QCOMPARE(menu->width(), 72);
        f->rig.settings.setRecordingCountdown(7);  // not offered: nothing chosen
        QCOMPARE(menu->currentIndex(), -1);
        choose(menu, item);
        QCOMPARE(f->rig.settings.recordingCountdown(), seconds);
        // The stored value is what a new panel shows.
        RecorderControlPanel again({*f->rig.recorder, f->rig.settings, f->rig.notifier, f->events, {}, f->audio});
        // The second panel shares the recorder and settings with the first and reads the choice
        // from them. It has no parent and goes at the end of the test, before the fixture it
        // refers to.
        QCOMPARE(again.findChild<QComboBox *>("countdownMenu")->currentText(), item);
    }

    void shortcutTexts() {
        QCOMPARE(f->find<StartButton>("startButton")->badge(), QStringLiteral("Ctrl+Super+R"));
        QCOMPARE(f->find<QLabel>("shortcutTipText")->text(),
                 QStringLiteral("Press Ctrl+Super+X any time to grab a still"));
        QVERIFY(f->find<QWidget>("shortcutTip")->isVisible());
        // Only the modifiers change and the key stays R, so the badge goes from Ctrl+Super+R to
        // Alt+R at once, with the panel already open.
        f->rig.settings.setHotkeyStartRecordingModifiers(0x0800);  // Alt
        QCOMPARE(f->find<StartButton>("startButton")->badge(), QStringLiteral("Alt+R"));
    }

    // The header button and the tile send the same signal, each naming the "recording" page, and
    // neither closes the panel.
    void settingsAndClose() {
        QSignalSpy settings(&f->events, &AppEvents::openSettingsWindow);
        QTest::mouseClick(f->find<QAbstractButton>("settingsButton"), Qt::LeftButton);
        QTest::mouseClick(f->find<QAbstractButton>("settingsTile"), Qt::LeftButton);
        QCOMPARE(settings.size(), 2);
        QCOMPARE(settings.at(0).at(0).toString(), QStringLiteral("recording"));
        QCOMPARE(settings.at(1).at(0).toString(), QStringLiteral("recording"));
        QVERIFY(f->window->isVisible());

        // The fixture shows the window itself without telling the recorder. The flag is set here
        // so that the check below sees the close button clear it.
        f->rig.recorder->setRecorderOpen(true);
        QTest::mouseClick(f->find<QAbstractButton>("closeButton"), Qt::LeftButton);
        QVERIFY(!f->rig.recorder->isRecorderOpen());
        QVERIFY(!f->window->isVisible());
        QVERIFY(!f->panel->micMonitor().isRunning());
    }

    void screenshotTileClosesThenSnips() {
        QSignalSpy snip(&f->events, &AppEvents::triggerAreaSnip);
        f->rig.recorder->setRecorderOpen(true);
        QElapsedTimer clock;
        // Started before the click, so the time measured covers the whole delay.
        clock.start();
        QTest::mouseClick(f->find<QAbstractButton>("screenshotTile"), Qt::LeftButton);
        QVERIFY(!f->window->isVisible());
        QVERIFY(!f->rig.recorder->isRecorderOpen());
        // The window is already hidden but the snip has not been asked for yet: the delay lies
        // between the two.
        QCOMPARE(snip.size(), 0);
        // The panel may be gone by then: the snip still comes.
        delete f->panel;
        // A deleted child leaves its parent's list, so the fixture's window won't delete the panel
        // again. The fixture's pointer is stale from here on, so neither it nor find() may be
        // used.
        QTRY_COMPARE(snip.size(), 1);
        // 5 ms are allowed for a timer that fires a little early.
        QVERIFY(clock.elapsed() >= RecorderControlPanel::kScreenshotDelayMs - 5);
    }

    // Pictures of the panel in both palettes, with the compositor's
    // see-through fill and the opaque one.
    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("compositing");
        QTest::newRow("light-opaque") << false << false;
        QTest::newRow("light-composited") << false << true;
        QTest::newRow("dark-opaque") << true << false;
        QTest::newRow("dark-composited") << true << true;
    }
    // Runs for the four pairs of palette and fill. The numbers checked are few; the saved pictures
    // are there for the look of the panel.
    void pictures() {
        QFETCH(bool, dark);
        QFETCH(bool, compositing);
        // Set on the window, from which the panel inherits it.
        f->window->setPalette(dark ? darkPalette() : lightPalette());
        // Sets the state by hand, so both fills can be drawn whether or not a compositor runs.
        f->panel->background()->setCompositing(compositing);
        f->rig.recorder->setSelectedMicrophone(f->rig.recorder->availableMicrophones().first());
        // Waits for the meter to rise, so the picture shows it at work.
        QTRY_VERIFY(f->find<MicMeter>("micMeter")->shownLevel() > 0.3f);
        const QImage picture = f->panel->grab().toImage();
        // A grab is measured in device pixels, so this holds at a scale of 1; at 2 the picture
        // would be twice as wide.
        QCOMPARE(picture.width(), RecorderControlPanel::kWidth);
        const QColor fill = f->panel->background()->currentFill();
        // Only the composited fill lets the desktop through, so its alpha is below 1; the opaque
        // one has exactly 1.
        QCOMPARE(fill.alphaF() < 1.0f, compositing);
        // The corners are cut round; the middle of the left edge is the fill.
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
        // Building a QColor from a QRgb drops the alpha, so the see-through fill is judged by its
        // colour alone. Lightness runs from 0 to 255, and 128 splits dark from light.
        QCOMPARE(QColor(picture.pixel(3, picture.height() / 2)).lightness() < 128, dark);
        // The row's name goes into the file name, as in "recorder-panel-dark-opaque", so the rows
        // don't overwrite each other.
        saveScreen(*f->panel, QStringLiteral("recorder-panel-%1").arg(QTest::currentDataTag()));
    }

private:
    std::unique_ptr<PanelFixture> f;
};

#include "testing/TestMain.h"
// The .moc include that follows holds the meta-object code of the test class. It is needed because
// a Q_OBJECT class is defined in a .cpp file here, and it has to come after the class.
QUIBRA_TEST_MAIN(TestRecorderPanel)
#include "tst_recorder_panel.moc"
