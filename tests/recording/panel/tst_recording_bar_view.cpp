/*
 * Drives the recording bar's widget with a recorder that only counts requests, and checks the text
 * and pulse helpers in RecordingBarTexts directly. The usual path is to set state on a
 * FakeRecorder, build a MinimalRecordingView on it, then read the view back through its accessors
 * or click its real buttons. State changed on the recorder after the view exists has to reach the
 * view by itself, because no test calls a refresh. The last test also writes a picture for each of
 * its rows into QUIBRA_SCREENS_DIR.
 */
#include "PanelFixture.h"

#include "recording/panel/MinimalRecordingView.h"
#include "recording/panel/RecordingBarTexts.h"
#include "recording/panel/RecorderUI.h"
#include "ui/VisualEffectView.h"

#include <QAbstractButton>
#include <QLabel>

#include <cmath>
#include <limits>
#include <QTest>

namespace {

// Counts what the bar asks of the recorder.
class FakeRecorder : public RecorderState {
public:
    // Flips the inherited paused state as well as counting: the click test expects the colour,
    // tooltip and note to follow each press, and a bare counter would leave the view red.
    void togglePause() override {
        ++toggles;
        setPaused(!isPaused());
    }
    // Leaves the state alone, so the view is still paused after the stop click and the test can go
    // on to resume it.
    void stopRecording() override { ++stops; }
    int toggles = 0;
    int stops = 0;
};

}  // namespace

// The recording bar's content: the time, the paused look, the two buttons
// and the line that says whether the bar is in the video.
class TestRecordingBarView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fractions are cut, not rounded (59.9 gives 00:59), and minutes never roll over into hours:
    // 7507 is 125 × 60 + 7, hence 125:07. Negative, NaN and infinite times fall back to 00:00.
    void elapsedText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "00:00";
        QTest::newRow("59.9") << 59.9 << "00:59";
        QTest::newRow("60") << 60.0 << "01:00";
        QTest::newRow("3600") << 3600.0 << "60:00";
        QTest::newRow("7507") << 7507.0 << "125:07";
        QTest::newRow("negative") << -3.0 << "00:00";
        QTest::newRow("not a number") << std::nan("") << "00:00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "00:00";
    }
    void elapsedText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(RecordingBarTexts::elapsed(seconds), text);
        // The same value also goes through the recorder and the view, so the bar must handle NaN
        // and infinity just as the helper does.
        FakeRecorder recorder;
        recorder.setRecordingTime(seconds);
        MinimalRecordingView view(recorder);
        QCOMPARE(view.timeText(), text);
    }

    // The rows fix which state wins the line: waiting beats being inside the region, and so does a
    // pause. Only a running take that is not waiting shows one of the two eye symbols.
    void secondLine_data() {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<bool>("awaiting");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("waiting for the desktop") << false << true << true << "clock"
                                                 << "Waiting for the desktop…";
        QTest::newRow("outside the region") << false << false << false << "eye.slash"
                                            << "Not included in the recording";
        QTest::newRow("inside the region") << false << true << false << "eye"
                                           << "Included in the recording";
        QTest::newRow("paused") << true << false << false << "pause.fill"
                                << "Paused — nothing is being recorded";
        QTest::newRow("paused inside") << true << true << false << "pause.fill"
                                       << "Paused — nothing is being recorded";
    }
    void secondLine() {
        QFETCH(bool, paused);
        QFETCH(bool, inside);
        QFETCH(QString, symbol);
        QFETCH(bool, awaiting);
        QFETCH(QString, text);
        FakeRecorder recorder;
        recorder.setPaused(paused);
        recorder.setRecordingTime(0);
        recorder.setAwaitingDesktop(awaiting);
        MinimalRecordingView view(recorder);
        view.setInsideRecordedRegion(inside);
        QCOMPARE(view.noteSymbol(), symbol);
        QCOMPARE(view.noteText(), text);
        // No time runs yet while the desktop is asked, and nothing pauses.
        QCOMPARE(view.timeText(), awaiting ? QStringLiteral("--:--") : QStringLiteral("00:00"));
        QCOMPARE(view.pauseButton()->isEnabled(), !awaiting);
        // The desktop's answer brings the take's own line back.
        recorder.setAwaitingDesktop(false);
        // In the rows that never waited, clearing the flag changes nothing, and the time must
        // simply stay at 00:00.
        QCOMPARE(view.timeText(), QStringLiteral("00:00"));
        QVERIFY(view.noteText() != QStringLiteral("Waiting for the desktop…"));
    }

    void pauseAndStopReachTheRecorder() {
        FakeRecorder recorder;
        recorder.setRecordingTime(42);
        MinimalRecordingView view(recorder);
        view.show();
        // Waits for the first showing, since the clicks need laid-out buttons and the dot does not
        // count as blinking before it.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.pauseButton()->toolTip(), QStringLiteral("Pause recording"));
        QCOMPARE(view.stateColour(), RecorderUI::systemRed());

        QTest::mouseClick(view.pauseButton(), Qt::LeftButton);
        QCOMPARE(recorder.toggles, 1);
        // Paused: orange chip, dot, time and line; play symbol; Resume tip.
        QCOMPARE(view.stateColour(), RecorderUI::systemOrange());
        QCOMPARE(view.pauseButton()->toolTip(), QStringLiteral("Resume recording"));
        QCOMPARE(view.noteSymbol(), QStringLiteral("pause.fill"));
        QCOMPARE(view.findChild<QLabel *>("recordingNote")->palette().color(QPalette::WindowText),
                 RecorderUI::systemOrange());
        // The pulse goes on through the pause.
        QVERIFY(view.isBlinking());

        // Stop works while paused.
        QTest::mouseClick(view.stopButton(), Qt::LeftButton);
        QCOMPARE(recorder.stops, 1);

        QTest::mouseClick(view.pauseButton(), Qt::LeftButton);
        QCOMPARE(recorder.toggles, 2);
        QCOMPARE(view.stateColour(), RecorderUI::systemRed());
        QCOMPARE(view.pauseButton()->toolTip(), QStringLiteral("Pause recording"));
        // The note returns to the crossed-out eye because this test never calls
        // setInsideRecordedRegion(), which leaves the view outside the region.
        QCOMPARE(view.noteSymbol(), QStringLiteral("eye.slash"));
        QVERIFY(view.isBlinking());
    }

    // Phase runs from 0 to 1 over one cycle, with the top at 0.5, so 0.65 s up means 1.3 s for the
    // whole cycle. Without blinking the phase is ignored: 0.3 gives the low 0.2 while recording
    // and the full 1.0 while paused.
    void dotPulse_data() {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("blinking");
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("opacity");
        QTest::newRow("before the first showing") << false << false << 0.3 << 0.2;
        QTest::newRow("paused before the first showing") << true << false << 0.3 << 1.0;
        QTest::newRow("start of a cycle") << false << true << 0.0 << 0.2;
        QTest::newRow("top after 0.65 s") << false << true << 0.5 << 1.0;
        QTest::newRow("half way up") << false << true << 0.25 << 0.6;
        QTest::newRow("half way down") << false << true << 0.75 << 0.6;
        QTest::newRow("paused pulses too") << true << true << 0.0 << 0.2;
    }
    // The closing check uses fixed arguments in every row. Phase 0.05 is a tenth of the way up,
    // where a straight line would give 0.2 + 0.8 × 0.1 = 0.28, so an eased curve has to lie below
    // that.
    void dotPulse() {
        QFETCH(bool, paused);
        QFETCH(bool, blinking);
        QFETCH(double, phase);
        QFETCH(double, opacity);
        QVERIFY(std::abs(RecordingBarTexts::dotOpacity(paused, blinking, phase) - opacity) < 1e-9);
        // Eased: slow at the ends, fast in the middle.
        QVERIFY(RecordingBarTexts::dotOpacity(false, true, 0.05) < 0.2 + 0.8 * 0.1);
    }

    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("compositing");
        QTest::addColumn<bool>("paused");
        // Row names become part of the picture's file name, so renaming a row renames its PNG.
        QTest::newRow("light-opaque") << false << false << false;
        QTest::newRow("light-composited") << false << true << false;
        QTest::newRow("dark-opaque") << true << false << true;
        QTest::newRow("dark-composited") << true << true << false;
    }
    void pictures() {
        QFETCH(bool, dark);
        QFETCH(bool, compositing);
        QFETCH(bool, paused);
        FakeRecorder recorder;
        recorder.setRecordingTime(754);
        recorder.setPaused(paused);
        // Without a compositor the bar sits on its window's opaque background.
        QWidget window;
        window.setPalette(dark ? darkPalette() : lightPalette());
        window.setAutoFillBackground(!compositing);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the view to the layout makes the window its parent and owner. The recorder is
        // declared before the window, so it is still alive when the window deletes the view.
        auto *view = new MinimalRecordingView(recorder);
        view->setCastsShadow(compositing);
        view->background()->setCompositing(compositing);
        layout->addWidget(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view->background()->material(), VisualEffectMaterial::hudWindow);
        QCOMPARE(view->background()->blending(), VisualEffectBlending::withinWindow);
        const QImage picture = window.grab().toImage();
        // Holds because the layout has no margins, and only at a device pixel ratio of 1, since an
        // image's size is counted in device pixels.
        QCOMPARE(picture.size(), view->size());
        // The shadow needs room around the background, so the composited view is more than 30
        // pixels wider than the bar it draws.
        if (compositing) QVERIFY(view->width() > view->background()->width() + 30);
        // The heads-up material is dark in both palettes.
        const QPoint inside = view->background()->mapTo(&window, QPoint(view->background()->width() / 2, 4));
        // Samples the middle of the bar, 4 pixels below its top edge. The point is mapped into
        // window coordinates because the shadow's room shifts the background inside the view.
        QVERIFY(QColor(picture.pixel(inside)).lightness() < 110);
        QDir().mkpath(QUIBRA_SCREENS_DIR);
        picture.save(
            QDir(QUIBRA_SCREENS_DIR).filePath(QStringLiteral("recording-bar-%1.png").arg(QTest::currentDataTag())));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecordingBarView)
#include "tst_recording_bar_view.moc"
