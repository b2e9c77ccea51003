// A real take of a screen area (the recording engine on Xvfb): clicks made
// during it show in the file with click animations on, and not with "None".
#include "OverlayFakes.h"
#include "testing/X11RecordingEngine.h"
#include "XTestInput.h"
#include "testing/MediaProbe.h"
#include "testing/XcbSolidWindow.h"

#include "capture/DelayedTaskScheduler.h"
#include "platform/x11/X11ClickMonitor.h"
#include "recording/engine/RecordingEngine.h"
#include "recording/overlays/ClickAnimationManager.h"

#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int kSide = 400;

// The most pixels of the system blue (the sonar pulse) in one frame: blue
// well above red, on the grey background.
int mostBluePixels(const QString &file) {
    const QByteArray raw = MediaProbe::run(
        "ffmpeg", {"-v", "error", "-i", file, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    const qsizetype frame = qsizetype(kSide) * kSide * 3;
    int most = 0;
    for (qsizetype offset = 0; offset + frame <= raw.size(); offset += frame) {
        const auto *p = reinterpret_cast<const uchar *>(raw.constData() + offset);
        int blue = 0;
        for (qsizetype i = 0; i < frame; i += 3) blue += p[i + 2] > 180 && p[i] < 90;
        most = std::max(most, blue);
    }
    return raw.size() >= frame ? most : -1;
}

}  // namespace

class TestOverlaysTakeX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void takeShowsClicks_data() {
        QTest::addColumn<ClickAnimationType>("type");
        QTest::addColumn<bool>("seen");
        QTest::newRow("sonar pulse") << ClickAnimationType::sonarPulse << true;
        QTest::newRow("none") << ClickAnimationType::none << false;
    }
    void takeShowsClicks() {
        QFETCH(ClickAnimationType, type);
        QFETCH(bool, seen);
        const QRect area(300, 200, kSide, kSide);
        XcbSolidWindow grey(area.adjusted(-50, -50, 50, 50), 0x808080);
        QVERIFY(grey.ok());
        OverlaySettings s;
        s.settings.setClickAnimation(type);
        X11ClickMonitor monitor;
        TimerTaskScheduler timers;
        ClickAnimationManager clicks({s.settings, monitor, timers, {}});

        RecordingEngine engine(X11TestSession::recordingEngine());
        RecordingRequest request;
        request.target = CaptureTarget::ofArea(area);
        request.outputFile = s.dir.filePath(QStringLiteral("take.mp4"));
        request.width = kSide;
        request.height = kSide;
        request.fps = 30;
        request.showCursor = false;
        bool started = false;
        engine.startCapture(
            request, [&](const std::optional<EngineError> &error, const RecordingStartReport &) { started = !error; },
            [](const EngineError &) {});
        QTRY_VERIFY_WITH_TIMEOUT(started, 10000);
        // As the recorder does once the take runs.
        QVERIFY(clicks.startMonitoring());
        QSignalSpy shown(&clicks, &ClickAnimationManager::animationShown);
        XTestInput input;
        for (int i = 0; i < 3; ++i) {
            input.click(area.center() + QPoint(i * 20 - 20, 0));
            QTest::qWait(250);
        }
        if (seen) {
            // The take goes on until every click's animation has been on
            // the screen for its whole life, however late a busy machine
            // shows them.
            QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 3, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(clicks.activeWindows().isEmpty(), 20000);
        } else {
            QTest::qWait(400);
        }
        clicks.stopMonitoring();
        bool stopped = false;
        engine.stopCapture([&](const std::optional<EngineError> &error) { stopped = !error; });
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 20000);

        const int blue = mostBluePixels(request.outputFile);
        QVERIFY2(blue >= 0, "the take has no frame");
        if (seen) {
            QVERIFY2(blue > 1000, qPrintable(QString::number(blue)));
        } else {
            QCOMPARE(blue, 0);
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOverlaysTakeX11)
#include "tst_overlays_take_x11.moc"
