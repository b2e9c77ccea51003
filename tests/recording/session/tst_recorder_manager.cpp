/*
 * Runs whole takes through RecorderManager over the fakes of SessionRig: start, countdown, pause,
 * stop, failure, lost devices and quitting. Most tests list the devices first, ask for a take,
 * wait until the request reaches the fake engine and then answer it by hand, so each state between
 * request and answer can be inspected. Results are read from what the fakes collected: notices,
 * library records, engine counters and overlay flags. Plain comparisons mark effects that must be
 * there when the call returns, while the QTRY macros turn the event loop for those that may arrive
 * later.
 */
#include "SessionFakes.h"

#include "core/ScreenSharingNotice.h"
#include "testing/LogCapture.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

class TestRecorderManager : public QObject {
    Q_OBJECT

    // Lists the devices, asks for a take and lets the engine's start request arrive.
    static void request(SessionRig &rig) {
        // A QTRY check that fails in here only leaves this helper, not the test that called it, so
        // later checks may fail as a consequence.
        rig.recorder->refreshDevices();
        // Displays and microphones are listed off the main thread, each in its own time.
        QTRY_VERIFY(!rig.recorder->availableDisplays().isEmpty());
        // Compares with the fake's own list rather than with "not empty", so the wait also ends
        // for a rig without microphones.
        QTRY_VERIFY(rig.recorder->availableMicrophones().size() == rig.devices.mics.size());
        // Counted from the present number, so the helper also works for a second or third take in
        // the same rig.
        const int before = rig.engine.requests.size();
        rig.recorder->requestStartRecording();
        QTRY_COMPARE(rig.engine.requests.size(), before + 1);
    }
    static void startTake(SessionRig &rig) {
        request(rig);
        // Reports the microphone as recorded and system audio as not, which is where "Mic on" in
        // the start notice comes from.
        rig.engine.answerStart(std::nullopt, true, false);
        QVERIFY(rig.recorder->isRecording());
    }

private Q_SLOTS:
    // Follows one take from start to a broken capture, and checks the notices and their order
    // along the way. Do Not Disturb is switched on only here, to see it begin once.
    void startRoadAndNotice() {
        SessionRig rig;
        rig.settings.setAutoDND(true);
        startTake(rig);
        const RecordingRequest &r = rig.engine.requests.first();
        // The main display is chosen even though it is listed second.
        QCOMPARE(r.target.monitorName, QStringLiteral("DP-1"));
        QCOMPARE(QSize(r.width, r.height), QSize(1920, 1080));
        QCOMPARE(r.microphone, QStringLiteral("mic"));
        QVERIFY(QFileInfo(r.outputFile).fileName().startsWith("snip-"));
        QVERIFY(rig.overlays.barShown && rig.overlays.clicks);
        QCOMPARE(rig.dndBegun, 1);
        QCOMPARE(rig.panelClosed, 1);
        QVERIFY(!rig.recorder->isRecorderOpen());
        // A second request while recording changes nothing.
        rig.recorder->requestStartRecording();
        QCOMPARE(rig.engine.requests.size(), 1);
        // The start notice can wait (the shell's notifier holds it until the
        // take ends); a broken capture needs the user now.
        QCOMPARE(rig.notifier.titles(), QStringList{"Recording Started"});
        QCOMPARE(rig.notifier.notices.last().body, QStringLiteral("Screen · 1080p · 60 fps · Mic on"));
        QVERIFY(!rig.notifier.notices.last().critical);
        // Copied out because last() moves on to later notices, while this condition is asked again
        // after the failure and after the stop.
        const std::function<bool()> started = rig.notifier.notices.last().stillTrue;
        QVERIFY(started && started());
        // A microphone that goes away is named once; the take goes on.
        rig.engine.sourceLost(AudioMix::Source::mic);
        QCOMPARE(rig.notifier.notices.last().title, QStringLiteral("Microphone Disconnected"));
        // The notice names the device by its readable label, "Microphone", not by its source name
        // "mic".
        QVERIFY(rig.notifier.notices.last().body.contains(QStringLiteral("\u201CMicrophone\u201D")));
        QVERIFY(rig.recorder->isRecording());
        // A failure of the running capture ends the take by itself: the start notice's condition
        // turns false before the engine has even answered the stop.
        rig.engine.runtimeFailure(EngineError::of(RecordingEngineError::writerFailed));
        QCOMPARE(rig.notifier.titles(),
                 (QStringList{"Recording Started", "Microphone Disconnected", "Recording Interrupted"}));
        QVERIFY(rig.notifier.notices.last().critical);
        // Held until now, the start notice no longer says anything true.
        QVERIFY(!started());
        rig.engine.answerStop();
        QVERIFY(!started());
        // Sound lost after the take is not reported.
        rig.engine.sourceLost(AudioMix::Source::system);
        // Still the three notices from above, so neither the finished stop nor the late sound loss
        // added one.
        QCOMPARE(rig.notifier.notices.size(), 3);
    }

    // A window take keeps its window where the take found it: the place
    // cards keep clear of, the chosen window's last known place before.
    void windowTakeKnowsWhereItsWindowIs() {
        SessionRig rig;
        QCOMPARE(rig.recorder->recordedWindowFrame(), std::nullopt);  // a display take
        const ClientWindow editor{7,  QStringLiteral("Notes"),  QStringLiteral("Editor"),
                                  42, QRect(100, 80, 800, 600), true};
        rig.devices.clientWindows = {editor};
        rig.recorder->setRecordingScope(RecordingScope::window);
        rig.recorder->refreshDevices();
        // Refreshing is enough to get a window chosen; the test never selects one itself.
        QTRY_VERIFY(rig.recorder->selectedWindow().has_value());
        // Before any take the frame comes from the chosen window as it was last listed.
        QCOMPARE(rig.recorder->recordedWindowFrame(), std::optional(QRect(100, 80, 800, 600)));
        // Moved since the list was read: the take finds it anew.
        rig.devices.clientWindows.first().frame = QRect(300, 200, 800, 600);
        request(rig);
        // The new place is known as soon as the engine has been asked, before it answers, and the
        // answer must not change it.
        QCOMPARE(rig.recorder->recordedWindowFrame(), std::optional(QRect(300, 200, 800, 600)));
        rig.engine.answerStart(std::nullopt, true, false);
        QCOMPARE(rig.recorder->recordedWindowFrame(), std::optional(QRect(300, 200, 800, 600)));
    }

    // The knob says which part of the rig refuses, and the notice is the text the user then reads.
    // The digit after "sharing" is the failure code handed to the engine's answer. The "no grant"
    // row has no text because that case opens onboarding instead of sending a notice.
    void refusals_data() {
        QTest::addColumn<QString>("knob");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no grant") << "grant"
                                  << "";
        QTest::newRow("no display") << "display"
                                    << "No display is available to record.";
        QTest::newRow("no targets") << "targets"
                                    << "Couldn't read the available capture targets. Please try again.";
        QTest::newRow("no window") << "window"
                                   << "Couldn't find a window to record. Please try again.";
        QTest::newRow("engine refuses") << "engine"
                                        << "The capture couldn't start. Please try again.";
        // The desktop's screen sharing is named for what it did, once.
        QTest::newRow("sharing failed") << "sharing 0"
                                        << "The desktop's screen sharing failed.";
        QTest::newRow("sharing declined") << "sharing 1"
                                          << "The desktop's screen sharing was declined.";
    }
    void refusals() {
        QFETCH(QString, knob);
        QFETCH(QString, notice);
        SessionRig rig;
        LogCapture log;
        // The missing grant is noticed inside the call itself, so everything is checked without
        // waiting and the shared checks below are skipped.
        if (knob == "grant") {
            rig.screenGranted = false;
            rig.recorder->requestStartRecording();
            QCOMPARE(rig.onboarding, 1);
            QVERIFY(log.take().contains("recording blocked — Screen Recording not granted"));
            QVERIFY(rig.notifier.notices.isEmpty());
            return;
        }
        if (knob == "display") {
            // Goes straight to startRecording() with neither a display nor an area, past the
            // choice that requestStartRecording() would make.
            rig.recorder->startRecording({std::nullopt, std::nullopt, "1080p", 60});
        } else {
            rig.recorder->refreshDevices();
            QTRY_VERIFY(!rig.recorder->availableDisplays().isEmpty());
            // Cleared after the list was read: the recorder still has its displays, but the look
            // it takes at the start finds none.
            if (knob == "targets") rig.devices.monitors.clear();
            // The rig has no windows, so this scope leaves the recorder with nothing to choose.
            if (knob == "window") rig.recorder->setRecordingScope(RecordingScope::window);
            rig.recorder->requestStartRecording();
            if (knob == "engine") {
                QTRY_VERIFY(rig.engine.startCompletion);
                rig.engine.answerStart(EngineError::of(RecordingEngineError::writerCouldNotStart));
            }
            if (knob.startsWith("sharing")) {
                QTRY_VERIFY(rig.engine.startCompletion);
                // For "sharing 1" the last character gives code 1, which must read as declined; 0
                // reads as failed.
                rig.engine.answerStart(EngineError{ScreenSharingNotice::kDomain, knob.back().digitValue()});
            }
        }
        QTRY_COMPARE(rig.notifier.titles(), QStringList{"Recording Failed"});
        QCOMPARE(rig.notifier.notices.first().body, notice);
        // Gives a queued second notice the chance to arrive before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(rig.notifier.notices.size(), 1);
        QVERIFY(rig.notifier.notices.first().critical);
        QVERIFY(!rig.recorder->isStartingRecording() && !rig.recorder->isRecording());
        // A refused start leaves no output path behind, so nothing later can take it for a
        // finished recording.
        QVERIFY(!rig.recorder->currentOutputURL());
        QVERIFY(!rig.overlays.barShown);
        // The log line carries the error's domain and code, while the notice above shows only
        // plain words.
        if (knob == "engine") QVERIFY(log.contains("recording did not start — RecordingEngineError:1"));
    }

    void areaScopeWithoutAreaOpensThePicker() {
        SessionRig rig;
        rig.recorder->refreshDevices();
        QTRY_VERIFY(!rig.recorder->availableDisplays().isEmpty());
        rig.recorder->setRecordingScope(RecordingScope::area);
        rig.recorder->requestStartRecording();
        // The picker opens within the call, and no take starts from it: after a selection the user
        // has to ask again.
        QVERIFY(rig.picker.pending);
        QCOMPARE(rig.picker.hint, QStringLiteral("Drag to select the recording area   •   Esc to cancel"));
        // The odd size is deliberate. The selection is kept as 301 by 201, but the label and the
        // engine's target are cut to the even 300 by 200. The display follows from the place, as x
        // = 2000 lies on HDMI-1.
        rig.picker.pending(QRect(2000, 100, 301, 201));
        QCOMPARE(rig.recorder->selectedAreaDisplay()->name, QStringLiteral("HDMI-1"));
        QCOMPARE(*rig.recorder->selectedAreaLabel(), QStringLiteral("300 × 200"));
        // Cancelling a new selection keeps the area.
        rig.recorder->selectRecordingArea();
        rig.picker.pending(std::nullopt);
        QCOMPARE(*rig.recorder->selectedArea(), QRect(2000, 100, 301, 201));
        QVERIFY(rig.engine.requests.isEmpty());
        rig.recorder->requestStartRecording();
        QTRY_COMPARE(rig.engine.requests.size(), 1);
        QCOMPARE(rig.engine.requests.first().target.rect, QRect(2000, 100, 300, 200));
        // Answered without a microphone although the rig lists one, so the notice says "No audio":
        // it reports what the engine recorded, not what was chosen.
        rig.engine.answerStart();
        rig.recorder->stopRecording();
        rig.engine.answerStop();
        QCOMPARE(rig.notifier.notices.first().title, QStringLiteral("Recording Started"));
        QCOMPARE(rig.notifier.notices.first().body, QStringLiteral("Area · 300×200 · 60 fps · No audio"));
    }

    // With system audio on, the output's monitor is opened as the countdown
    // starts, so its sound flows when the take does; the screen's stream is
    // opened then too, on the target the take then records.
    void countdownRunsThenStarts_data() {
        QTest::addColumn<bool>("systemAudio");
        QTest::newRow("system audio") << true;
        QTest::newRow("no system audio") << false;
    }
    // The fake countdown holds still until the test calls it, which leaves time to see that the
    // streams are opened while no take has been requested yet.
    void countdownRunsThenStarts() {
        QFETCH(bool, systemAudio);
        SessionRig rig;
        rig.settings.setRecordingCountdown(3);
        rig.recorder->setCaptureSystemAudio(systemAudio);
        rig.recorder->refreshDevices();
        QTRY_VERIFY(!rig.recorder->availableDisplays().isEmpty());
        rig.recorder->requestStartRecording();
        QTRY_VERIFY(rig.overlays.countdown);
        QCOMPARE(rig.overlays.countdownSeconds, 3);
        QCOMPARE(rig.engine.primings, systemAudio ? 1 : 0);
        QCOMPARE(rig.engine.primedScreens.size(), size_t(1));
        QVERIFY(rig.engine.requests.isEmpty());
        // Stands for the last second running out.
        rig.overlays.countdown();
        QTRY_COMPARE(rig.engine.requests.size(), 1);
        const CaptureTarget primed = rig.engine.primedScreens.front(), taken = rig.engine.requests.first().target;
        // Kind, rectangle and window must agree, otherwise the stream opened early would show
        // something other than the take records.
        QVERIFY(primed.kind == taken.kind && primed.rect == taken.rect && primed.window == taken.window);
    }

    // The desktop refuses (or fails, or never answers) the stream opened as
    // the countdown starts: the countdown ends there with the refusal's
    // notice, and nothing starts. A refusal that comes after the last second
    // is left to the take's own start, which reports it once.
    void countdownEndsWhenTheDesktopWillNotShare() {
        SessionRig rig;
        rig.settings.setRecordingCountdown(3);
        rig.desktopShares = true;
        rig.recorder->refreshDevices();
        QTRY_VERIFY(!rig.recorder->availableDisplays().isEmpty());
        rig.recorder->requestStartRecording();
        QTRY_VERIFY(rig.overlays.countdown);
        // The recorder must have handed over a failure handler along with the early opening, or a
        // refusal could not end the countdown.
        QVERIFY(rig.engine.primeFailure);
        const EngineError refused{ScreenSharingNotice::kDomain, int(ScreenSharingNotice::Failure::timedOut)};
        // True means the recorder took the refusal as its own: it cancels the countdown, which
        // empties the fake's stored callback, and sends the notice.
        QVERIFY(rig.engine.primeFailure(refused));
        QVERIFY(!rig.overlays.countdown);
        QCOMPARE(rig.notifier.titles(), QStringList{"Recording Failed"});
        QCOMPARE(rig.notifier.notices.first().body, ScreenSharingNotice::body(ScreenSharingNotice::Failure::timedOut));
        QVERIFY(!rig.recorder->isStartingRecording() && !rig.recorder->isRecording());
        QVERIFY(!rig.overlays.barShown);
        QVERIFY(rig.engine.requests.isEmpty());

        // Again, the refusal arriving once the countdown is over.
        rig.recorder->requestStartRecording();
        QTRY_VERIFY(rig.overlays.countdown);
        rig.overlays.countdown();
        // The fake keeps its callback after the call, so it is reset by hand. Otherwise a late
        // cancel would still find a countdown running.
        rig.overlays.countdown = nullptr;
        QTRY_COMPARE(rig.engine.requests.size(), 1);
        // False leaves the refusal to the start that is now under way, and the notice count stays
        // at one.
        QVERIFY(!rig.engine.primeFailure(refused));
        QCOMPARE(rig.notifier.notices.size(), 1);
        // The same refusal as the start's answer brings the second notice, with the same words as
        // the first.
        rig.engine.answerStart(refused);
        QTRY_COMPARE(rig.notifier.notices.size(), 2);
        QCOMPARE(rig.notifier.notices.last().body, rig.notifier.notices.first().body);
    }

    // While the desktop is asked for the screen, the bar says so instead of
    // showing a time that does not run; an answer ends that either way.
    void startWaitsVisiblyForTheDesktop_data() {
        QTest::addColumn<bool>("desktopShares");
        QTest::addColumn<bool>("refused");
        QTest::newRow("portal, shared") << true << false;
        QTest::newRow("portal, refused") << true << true;
        QTest::newRow("X11") << false << false;
    }
    void startWaitsVisiblyForTheDesktop() {
        QFETCH(bool, desktopShares);
        QFETCH(bool, refused);
        SessionRig rig;
        rig.desktopShares = desktopShares;
        rig.recorder->refreshDevices();
        QTRY_VERIFY(!rig.recorder->availableDisplays().isEmpty());
        rig.recorder->requestStartRecording();
        QTRY_VERIFY(rig.engine.startCompletion);
        // The bar is up before the engine has answered, on X11 as well; only a shared desktop
        // makes it say that it is waiting.
        QVERIFY(rig.overlays.barShown);
        QCOMPARE(rig.recorder->isAwaitingDesktop(), desktopShares);
        if (refused)
            rig.engine.answerStart(
                EngineError{ScreenSharingNotice::kDomain, int(ScreenSharingNotice::Failure::declined)});
        else
            rig.engine.answerStart();
        // Checked right after the answer, without turning the event loop, for a refusal as much as
        // for a success.
        QVERIFY(!rig.recorder->isAwaitingDesktop());
        QCOMPARE(rig.recorder->isRecording(), !refused);
    }

    void pauseTickAndDebounce() {
        SessionRig rig;
        startTake(rig);
        // Each tick() counts as one second of the take. The rig's clock is separate and only
        // measures the gap between two pause presses.
        rig.recorder->tick();
        rig.recorder->tick();
        QCOMPARE(rig.recorder->recordingTime(), 2.0);
        // The first press is accepted at once and starts the 350 ms in which further presses are
        // ignored.
        rig.recorder->togglePause();
        QVERIFY(rig.recorder->isPaused());
        // Click highlights stop during a pause, as nothing is being recorded.
        QVERIFY(!rig.overlays.clicks);
        rig.clock += 349;
        rig.recorder->togglePause();  // within 0.35 s: ignored
        QVERIFY(rig.recorder->isPaused());
        rig.recorder->tick();
        QCOMPARE(rig.recorder->recordingTime(), 2.0);  // paused seconds do not count
        // 349 + 1 = 350 ms since the accepted press. The ignored press did not start the interval
        // again, or this one would come only 1 ms after it.
        rig.clock += 1;
        rig.recorder->togglePause();  // exactly 0.35 s: accepted
        QVERIFY(!rig.recorder->isPaused());
        // One pause and one resume for three presses: the ignored one never reached the engine.
        QCOMPARE(rig.engine.pauses, 1);
        QCOMPARE(rig.engine.resumes, 1);
        rig.recorder->tick();
        QCOMPARE(rig.recorder->recordingTimeFormatted(), QStringLiteral("00:03"));
    }

    void stopWhilePausedSavesTheTake() {
        SessionRig rig;
        rig.settings.setPostRecordingAction(PostRecordingAction::saveLocally);
        startTake(rig);
        // 125 ticks make a take of 2m 5s. The clock moves by just one second below, so the
        // duration can only come from the ticks.
        for (int i = 0; i < 125; ++i) rig.recorder->tick();
        rig.clock += 1000;
        rig.recorder->togglePause();
        rig.recorder->stopRecording();
        QVERIFY(!rig.recorder->isRecording() && !rig.recorder->isPaused());
        QVERIFY(!rig.overlays.barShown);
        // Read while the stop is still unanswered, to compare it with the path stored in the
        // library.
        const QString file = *rig.recorder->currentOutputURL();
        rig.engine.answerStop();
        QCOMPARE(rig.library.records.size(), 1);
        const CaptureHistoryRecord &record = rig.library.records.first();
        QCOMPARE(record.filePath, file);
        QCOMPARE(record.duration, 125);
        QCOMPARE(record.title, QStringLiteral("Budget"));
        // Marks the title as taken from the snapshot hook and not typed by the user.
        QVERIFY(record.titleIsAuto);
        QCOMPARE(rig.notifier.notices.last().body,
                 QStringLiteral("1080p · 2m 5s · Saved to %1").arg(QFileInfo(file).fileName()));
    }

    void titleIsFrozenAtTheStart() {
        SessionRig rig;
        rig.settings.setPostRecordingAction(PostRecordingAction::saveLocally);
        startTake(rig);
        // The title hook would now give another answer. The record must keep the one read when the
        // take began, so asking at the end would break this.
        rig.title = QStringLiteral("Some later capture");
        rig.recorder->stopRecording();
        rig.engine.answerStop();
        QCOMPARE(rig.library.records.first().title, QStringLiteral("Budget"));
    }

    void stopWhileStartingStopsOnceStarted() {
        SessionRig rig;
        rig.settings.setPostRecordingAction(PostRecordingAction::saveLocally);
        request(rig);
        QVERIFY(rig.recorder->isStartingRecording());
        // A stop during the start is remembered, not sent on, because the engine has not yet said
        // that it is running.
        rig.recorder->stopRecording();
        QCOMPARE(rig.engine.stops, 0);
        rig.engine.answerStart();
        // The remembered stop goes out from within the start's completion, so it is counted as
        // soon as answerStart() returns.
        QCOMPARE(rig.engine.stops, 1);
        QVERIFY(!rig.recorder->isRecording());
        rig.engine.answerStop();
        QCOMPARE(rig.library.records.size(), 1);
    }

    void writerFailureDeletesTheFile() {
        SessionRig rig;
        startTake(rig);
        const QString file = *rig.recorder->currentOutputURL();
        rig.recorder->stopRecording();
        rig.engine.answerStop(EngineError::of(RecordingEngineError::writerFailed));
        // The fake engine created a real file at this path, so its absence shows that the recorder
        // deleted it.
        QVERIFY(!QFile::exists(file));
        QCOMPARE(rig.notifier.notices.last().title, QStringLiteral("Recording Couldn't Be Saved"));
        QVERIFY(rig.library.records.isEmpty());
        // The rig's default action would open the trim window, but a take that could not be
        // written must not get there.
        QVERIFY(!rig.recorder->isTrimOpen());
    }

    void runtimeFailureStopsOnlyARunningTake() {
        SessionRig rig;
        startTake(rig);
        // The error comes from another domain than the engine's own; it ends the take all the
        // same.
        rig.engine.runtimeFailure(EngineError{"GrabError", 3});
        QCOMPARE(rig.notifier.notices.last().title, QStringLiteral("Recording Interrupted"));
        QCOMPARE(rig.engine.stops, 1);
        rig.engine.answerStop();
        const int notices = rig.notifier.notices.size();
        // Late failures are dropped once the take is over. The count was read after the stop was
        // answered, so it holds everything the first failure caused.
        rig.engine.runtimeFailure(EngineError{"GrabError", 3});
        QCOMPARE(rig.notifier.notices.size(), notices);
    }

    void trimActionOpensTheTrimWindow() {
        SessionRig rig;  // "Trim & Review" is the default
        startTake(rig);
        rig.recorder->stopRecording();
        rig.engine.answerStop();
        QVERIFY(rig.recorder->isTrimOpen());
        // Until the trim window is done with it, the take is held as pending and the library knows
        // nothing of it.
        QVERIFY(rig.recorder->pendingRecording());
        QVERIFY(rig.library.records.isEmpty());
    }

    void diskGuards() {
        SessionRig rig;
        LogCapture log;
        rig.recorder->refreshDevices();
        QTRY_VERIFY(!rig.recorder->availableDisplays().isEmpty());
        // Before a start the question is how long a take would fit, so the shortest accepted
        // length lies between these 56 s and the 64 s further down.
        rig.free = 590'000'000;  // 56 s at 1920 wide
        rig.recorder->requestStartRecording();
        // The refusal comes within the call, and nothing reaches the engine.
        QCOMPARE(rig.notifier.titles(), QStringList{"Not Enough Disk Space"});
        QVERIFY(log.take().join('\n').contains("recording refused — only 56s would fit at width 1920"));
        rig.free = 600'000'000;  // 64 s
        startTake(rig);
        // One byte above the floor of 500 × 1024 × 1024 = 524,288,000. Five ticks are enough to
        // include one check, and the take goes on.
        rig.free = 524'288'001;
        for (int i = 0; i < 5; ++i) rig.recorder->tick();
        QVERIFY(rig.recorder->isRecording());
        // Exactly at the floor is already too little. The last check was at tick 5, so ticks 6 to
        // 9 pass unnoticed and tick 10 stops the take.
        rig.free = 524'288'000;
        for (int i = 0; i < 4; ++i) rig.recorder->tick();
        QVERIFY(rig.recorder->isRecording());  // checked only every fifth second
        rig.recorder->tick();
        QVERIFY(!rig.recorder->isRecording());
        QVERIFY(rig.notifier.titles().contains("Recording Stopped — Disk Full"));
        // Unreadable free space never blocks a take.
        rig.engine.answerStop();
        // The stopped take is waiting to be trimmed; it is discarded before the next one is asked
        // for.
        rig.recorder->discardRecording();
        rig.free.reset();
        request(rig);
    }

    void lostDisplayIsCheckedAgainBeforeStopping() {
        SessionRig rig;
        startTake(rig);
        // A reconfiguration that drops and re-adds the output keeps the take.
        const MonitorList all = rig.devices.monitors;
        // Removes DP-1, the display this take records.
        rig.devices.monitors.removeLast();
        QSignalSpy rechecked(rig.recorder.get(), &RecorderManager::devicesChanged);
        rig.recorder->handleDisplayReconfiguration();
        // The missing display was seen, but nothing is decided or announced yet; a second look
        // follows later.
        QCOMPARE(rechecked.count(), 0);
        // Has to be restored before the event loop turns again, or the second look would still
        // miss the display and stop the take.
        rig.devices.monitors = all;
        QTRY_COMPARE(rechecked.count(), 1);  // the second look found the output again
        QVERIFY(rig.recorder->isRecording());
        // Gone for good: stopped and saved.
        rig.devices.monitors.removeLast();
        rig.recorder->handleDisplayReconfiguration();
        QTRY_VERIFY(!rig.recorder->isRecording());
        QVERIFY(rig.notifier.titles().contains("Recording Stopped — Display Disconnected"));
        QCOMPARE(rig.engine.stops, 1);
    }

    void unpluggedDisplaysRepairTheChoices() {
        SessionRig rig;
        rig.recorder->refreshDevices();
        QTRY_VERIFY(!rig.recorder->availableDisplays().isEmpty());
        rig.recorder->setSelectedDisplay(rig.devices.monitors.first());  // HDMI-1
        // Choice and area both sit on HDMI-1, so one unplugged output has to repair both.
        rig.recorder->setSelectedArea(QRect(2000, 0, 100, 100), rig.devices.monitors.first());
        rig.devices.monitors.removeFirst();
        rig.recorder->handleDisplayReconfiguration();
        // The choice moves to a display that still exists, while an area is dropped, since its
        // coordinates no longer lie on any screen.
        QCOMPARE(rig.recorder->selectedDisplay()->name, QStringLiteral("DP-1"));
        QVERIFY(!rig.recorder->selectedArea());
        QVERIFY(!rig.recorder->selectedAreaLabel());
    }

    void quitDuringATakeSavesIt() {
        SessionRig rig;
        startTake(rig);
        rig.recorder->tick();
        // The engine finishes the file a moment after the stop.
        QTimer::singleShot(30, [&rig] { rig.engine.answerStop(); });
        rig.recorder->finishForQuit(5000);
        // The default action is to trim, but no window can be worked in while quitting, so the
        // take goes straight into the library.
        QCOMPARE(rig.library.records.size(), 1);  // saved untrimmed
        QCOMPARE(rig.library.records.first().duration, 1);
        QVERIFY(!rig.recorder->isTrimOpen());
    }

    void devicesKeepTheirSelections() {
        SessionRig rig;
        ClientWindow a{11, "Doc", "Books", 4, QRect(0, 0, 400, 300), true};
        ClientWindow b{12, "Mail", "mail", 5, QRect(0, 0, 400, 300), true};
        // Given in reverse order, so the first choice below shows the recorder's sorting and not
        // the order of the list.
        rig.devices.clientWindows = {b, a};
        rig.devices.cams = {{"/dev/video0", "Cam"}};
        rig.recorder->refreshDevices();
        QTRY_COMPARE(rig.recorder->availableWindows().size(), 2);
        QCOMPARE(rig.recorder->selectedWindow()->id, 11u);  // Books sorts first
        rig.recorder->setSelectedWindow(b);
        rig.recorder->setSelectedCamera(rig.devices.cams.first());
        // This microphone is not in the fake's list. It must survive the refresh, unlike the
        // camera, which is let go once it is no longer listed.
        rig.recorder->setSelectedMicrophone(PulseSourceList::Source{"gone", "Gone"});
        rig.devices.cams.clear();
        rig.recorder->refreshDevices();
        QTRY_VERIFY(!rig.recorder->selectedCamera());  // unplugged camera let go
        QCOMPARE(rig.recorder->selectedWindow()->id, 12u);
        QCOMPARE(rig.recorder->selectedMicrophone()->name, QStringLiteral("gone"));  // microphones are not compared
        // The chosen window 12 has closed, so the choice falls to the one that is left.
        rig.devices.clientWindows = {a};
        rig.recorder->refreshWindows();
        QTRY_COMPARE(rig.recorder->selectedWindow()->id, 11u);  // a closed window is replaced
    }

    void startsFromSettings_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("resolution");
        QTest::newRow("720") << "720"
                             << "720p";
        QTest::newRow("4k") << "4k"
                            << "4K";
        QTest::newRow("1080") << "1080"
                              << "1080p";
        // A stored value that is not known falls back to 1080p.
        QTest::newRow("other") << "8k"
                               << "1080p";
    }
    void startsFromSettings() {
        QFETCH(QString, stored);
        QFETCH(QString, resolution);
        SessionRig rig;
        QVERIFY(!rig.recorder->captureSystemAudio());  // nothing stored: off
        // Set through the first recorder and read through the second, so the choice has to pass
        // through the settings.
        rig.recorder->setCaptureSystemAudio(true);
        rig.settings.setDefaultResolution(stored);
        // Settings are read when a manager is built, and the rig's own was built before the
        // resolution was stored, hence a second one. It gets no hooks, so building it and reading
        // these two values must work without them.
        RecorderManager again(
            {rig.settings, rig.notifier, rig.engine, rig.devices, rig.overlays, rig.picker, rig.library}, {});
        QCOMPARE(again.recordingResolution(), resolution);
        QVERIFY(again.captureSystemAudio());
    }

    void elapsedText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "00:00";
        QTest::newRow("65.9") << 65.9 << "01:05";
        QTest::newRow("3600") << 3600.0 << "60:00";
    }
    void elapsedText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // The bare state is enough here, as the text depends on nothing but the time: 65.9 is cut
        // to 65 s and shown as 01:05.
        RecorderState state;
        state.setRecordingTime(seconds);
        QCOMPARE(state.recordingTimeFormatted(), text);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecorderManager)
#include "tst_recorder_manager.moc"
