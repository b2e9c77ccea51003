// What the overlays draw, grabbed to pictures (kept under build/screens).
#include "OverlayFakes.h"

#include "recording/overlays/ClickAnimationView.h"
#include "recording/overlays/QtCameraFeed.h"
#include "recording/overlays/CountdownOverlayView.h"
#include "recording/overlays/RecordingBarWindow.h"
#include "recording/overlays/WebcamBubbleView.h"
#include "recording/overlays/WebcamFrame.h"
#include "recording/panel/MinimalRecordingView.h"
#include "recording/session/RecorderState.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

namespace {

void keep(const QImage &image, const QString &name) {
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    image.save(QStringLiteral(QUIBRA_SCREENS_DIR "/overlay-%1.png").arg(name));
}

QImage grabbed(QWidget &widget) {
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // The first render delivers a hidden widget's pending resize (which shapes it).
    widget.render(&image);
    image.fill(Qt::transparent);
    // A shaped widget renders only its mask, placed from the mask's corner.
    const QPoint offset = widget.mask().isEmpty() ? QPoint() : widget.mask().boundingRect().topLeft();
    widget.render(&image, offset, QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    return image;
}

// A camera picture that is told apart left from right: a red left third, a
// blue right third, green between, and a white block at the top left.
QImage asymmetricFrame() {
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter p(&frame);
    p.fillRect(0, 0, 1280, 720, Qt::green);
    p.fillRect(0, 0, 427, 720, Qt::red);
    p.fillRect(853, 0, 427, 720, Qt::blue);
    p.fillRect(280, 0, 200, 150, Qt::white);
    return frame;
}

bool near(const QColor &a, const QColor &b, int tolerance = 40) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class TestOverlayPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<ClickAnimationView *>(); }

    void bubbleSquareIsMirrored() {
        // The centre square (280…1000) of the frame, mirrored: blue comes left.
        const QImage square = WebcamFrame::bubbleImage(asymmetricFrame(), 180);
        QCOMPARE(square.size(), QSize(180, 180));
        QVERIFY(near(square.pixelColor(5, 90), Qt::blue));
        QVERIFY(near(square.pixelColor(174, 90), Qt::red));
        QVERIFY(near(square.pixelColor(90, 90), Qt::green));
        // The white block at the frame's top left is at the square's top right.
        QVERIFY(near(square.pixelColor(160, 10), Qt::white));
        QVERIFY(WebcamFrame::bubbleImage(QImage(), 180).isNull());
        QVERIFY(WebcamFrame::bubbleImage(asymmetricFrame(), 0).isNull());
        // A portrait camera is cut at its middle, not squeezed.
        const QImage tall = WebcamFrame::bubbleImage(asymmetricFrame().transformed(QTransform().rotate(90)), 100);
        QCOMPARE(tall.size(), QSize(100, 100));
    }

    // A camera's own frame (YUYV, as V4L2 cameras send) on its way to the
    // bubble: converted, cut and mirrored. A camera that is not there
    // leaves the feed stopped.
    void cameraFrameReachesTheBubbleMirrored() {
        QVideoFrame frame(QVideoFrameFormat(QSize(640, 480), QVideoFrameFormat::Format_YUYV));
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int y = 0; y < 480; ++y) {
            uchar *line = frame.bits(0) + y * frame.bytesPerLine(0);
            for (int x = 0; x < 640; x += 2) {
                const uchar luma = x < 320 ? 235 : 16;  // bright left, dark right
                line[x * 2] = luma;
                line[x * 2 + 1] = 128;
                line[x * 2 + 2] = luma;
                line[x * 2 + 3] = 128;
            }
        }
        frame.unmap();
        const QImage square = QtCameraFeed::squareOf(frame.toImage(), 120);
        QCOMPARE(square.size(), QSize(120, 120));
        QVERIFY(square.pixelColor(10, 60).lightness() < 40);
        QVERIFY(square.pixelColor(110, 60).lightness() > 200);

        QtCameraFeed feed;
        feed.start({QStringLiteral("/dev/video-none"), QStringLiteral("No Such Camera")});
        QVERIFY(!feed.isRunning());
        feed.stop();
    }

    void bubbleIsRoundAndMirrored_data() {
        QTest::addColumn<bool>("compositing");
        QTest::newRow("compositor") << true;
        QTest::newRow("no compositor") << false;
    }
    void bubbleIsRoundAndMirrored() {
        QFETCH(bool, compositing);
        WebcamBubbleView view(180, compositing);
        view.setFrame(WebcamFrame::bubbleImage(asymmetricFrame(), 180));
        const QImage image = grabbed(view);
        keep(image, compositing ? QStringLiteral("bubble") : QStringLiteral("bubble-shaped"));
        // Corners: nothing; inside: the mirrored picture; the edge: the white rim.
        QCOMPARE(qAlpha(image.pixel(3, 3)), 0);
        QCOMPARE(qAlpha(image.pixel(176, 176)), 0);
        QVERIFY(near(image.pixelColor(15, 90), Qt::blue));
        QVERIFY(near(image.pixelColor(165, 90), Qt::red));
        QVERIFY(near(image.pixelColor(90, 1), QColor(235, 235, 235), 30));
        if (!compositing) {
            // The window itself is round.
            QVERIFY(!view.mask().contains(QPoint(3, 3)));
            QVERIFY(view.mask().contains(QPoint(90, 90)));
        } else {
            QVERIFY(view.testAttribute(Qt::WA_TranslucentBackground));
        }
    }

    void ringsRender_data() {
        QTest::addColumn<ClickAnimationType>("type");
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("name");
        QTest::newRow("ripple") << ClickAnimationType::doubleRipple << 0.25 << QStringLiteral("click-ripple");
        QTest::newRow("sonar") << ClickAnimationType::sonarPulse << 0.2 << QStringLiteral("click-sonar");
        QTest::newRow("halo") << ClickAnimationType::yellowHalo << 0.15 << QStringLiteral("click-halo");
    }
    void ringsRender() {
        QFETCH(ClickAnimationType, type);
        QFETCH(double, at);
        QFETCH(QString, name);
        for (const bool compositing : {true, false}) {
            ClickAnimationView view(type, compositing);
            view.freezeAt(at);
            const QImage image = grabbed(view);
            keep(image, name + (compositing ? QString() : QStringLiteral("-shaped")));
            // The centre of a ring is empty; a disc is filled there.
            const bool ring = type == ClickAnimationType::doubleRipple;
            const int centreAlpha = qAlpha(image.pixel(94, 94));
            if (ring) {
                QCOMPARE(centreAlpha, 0);
            } else {
                QVERIFY(centreAlpha > 0);
            }
            // Something is drawn, nothing in the corners.
            int painted = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
            QVERIFY(painted > 200);
            QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
            if (!compositing) {
                QVERIFY(view.mask().contains(QPoint(94, 94)) != ring);
                // A later frame reshapes the window: the ring has grown.
                const QRegion early = view.shapeAt(0.05), late = view.shapeAt(at + 0.1);
                QVERIFY(late.boundingRect().width() > early.boundingRect().width());
            }
        }
        // Late in the ripple, the second ring is the larger one.
        ClickAnimationView end(ClickAnimationType::doubleRipple, true);
        end.freezeAt(0.5);
        keep(grabbed(end), QStringLiteral("click-ripple-late"));
    }

    void dialRenders_data() {
        QTest::addColumn<bool>("compositing");
        QTest::newRow("compositor") << true;
        QTest::newRow("no compositor") << false;
    }
    void dialRenders() {
        QFETCH(bool, compositing);
        CountdownOverlayView view(compositing);
        view.resize(1280, 800);
        view.setValue(3, false);
        QImage image = grabbed(view);
        keep(image, compositing ? QStringLiteral("countdown") : QStringLiteral("countdown-shaped"));
        const QRect dial = view.dialRect();
        QCOMPARE(QRectF(dial).center().x(), 640.0);
        if (compositing) {
            // The screen is dimmed: black at 28 %.
            QCOMPARE(qAlpha(image.pixel(5, 5)), int(255 * 0.28));
        } else {
            QVERIFY(!view.mask().contains(QPoint(5, 5)));
            QVERIFY(view.mask().contains(dial.center()));
        }
        // The accent ring at the dial's top, the white number in its middle.
        const QColor ring = image.pixelColor(dial.center().x(), dial.top() + 3);
        QVERIFY2(ring.blue() > 180 && ring.red() < 120, qPrintable(ring.name()));
        int white = 0;
        for (int y = dial.top() + 40; y < dial.bottom() - 40; ++y)
            for (int x = dial.left() + 60; x < dial.right() - 60; ++x)
                white += image.pixelColor(x, y).lightness() > 240;
        QVERIFY(white > 300);
        // Mid-transition: the new number springs in.
        view.setValue(2);
        view.freezeTransitionAt(0.08);
        keep(grabbed(view),
             compositing ? QStringLiteral("countdown-change") : QStringLiteral("countdown-change-shaped"));
    }

    void barPicture() {
        RecorderState recorder;
        recorder.setRecording(true);
        recorder.setRecordingTime(83);
        for (const bool compositing : {true, false}) {
            RecordingBarWindow window(recorder, compositing);
            window.view()->setInsideRecordedRegion(true);
            const QImage image = grabbed(window);
            keep(image, compositing ? QStringLiteral("bar") : QStringLiteral("bar-shaped"));
            QCOMPARE(window.view()->timeText(), QStringLiteral("01:23"));
            QVERIFY(window.bodyRect().width() > 150);
            if (!compositing) {
                QCOMPARE(window.bodyRect(), window.rect());
                QVERIFY(!window.mask().contains(QPoint(0, 0)));
                QVERIFY(window.mask().contains(window.rect().center()));
            }
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOverlayPictures)
#include "tst_overlay_pictures.moc"
