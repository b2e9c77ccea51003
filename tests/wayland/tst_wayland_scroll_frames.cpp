#include "CastPageWindow.h"
#include "GnomeCastSession.h"
#include "app/PlatformLoader.h"
#include "scroll/CaptureContext.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/StitchPipeline.h"
#include "support/AppPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

namespace {

QImage opaque(const QImage &image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

}  // namespace

// Scroll Snip frames in a headless GNOME session (mutter, Xwayland, the
// portal's GNOME backend): they come from the portal's screen cast as the
// platform loader sets it up for this session (the restore token read from
// the settings file), each shows the real window's page where it is
// scrolled to, and stitched as a manual Scroll Snip stitches them they give
// back the whole page.
class TestWaylandScrollFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QUIBRA_REQUIRE_GNOME_CAST_GRANT(); }

    void scrolledPageIsStitchedFromCastFrames() {
        CastPageWindow shown(1400);
        const SyntheticPage &page = shown.page;
        const QRect area = shown.area;
        ScrollFixtureWindow &window = shown.window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar *scroll = window.findChild<QScrollArea *>()->verticalScrollBar();

        ScreenScrollFrameGrabber grabber(PlatformLoader(QStringLiteral("screen=portal")).scrollFrameGrabbers());
        CaptureContext context;
        context.displayBounds = QRectF(0, 0, 1920, 1080);
        context.scale = 1.0;
        // The user scrolls a few wheel clicks at a time; each frame is taken
        // once the cast shows the page where it now is.
        std::vector<QImage> frames;
        for (int offset = 0;; offset = std::min(page.maxOffset(), offset + 3 * window.pixelsPerClick())) {
            scroll->setValue(offset);
            QCOMPARE(window.offset(), offset);
            const QImage expected = opaque(page.frame(offset));
            QImage frame;
            QTRY_VERIFY_WITH_TIMEOUT((frame = opaque(grabber.captureImageFast(context, QRectF(area)))) == expected,
                                     20000);
            frames.push_back(frame);
            if (offset == page.maxOffset()) break;
        }
        const auto stitched = StitchPipeline::finishManual(frames, context.scale);
        QVERIFY2(stitched.ok(), qPrintable(stitched.ok() ? QString() : stitched.error().message));
        QCOMPARE(opaque(stitched.value().image), opaque(page.content()));
        // The portal's token is kept for the next snip.
        QVERIFY(!QSettings(AppPaths::settingsFile(), QSettings::IniFormat)
                     .value(QStringLiteral("screenCastRestoreToken"))
                     .toString()
                     .isEmpty());
    }

    // The first Scroll Snip without a kept grant: the portal's chooser is
    // up for longer than a frame's usual bound (the user answers after 3 s),
    // and the first frame still comes, the new grant kept for next time.
    void firstFrameWaitsForTheChooser() {
        QSettings(AppPaths::settingsFile(), QSettings::IniFormat).remove(QStringLiteral("screenCastRestoreToken"));
        CastPageWindow shown(800);
        const QRect area = shown.area;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        const PlatformLoader loader(QStringLiteral("screen=portal"));
        ScreenScrollFrameGrabber grabber(loader.scrollFrameGrabbers(), ScreenScrollFrameGrabber::kDefaultBound,
                                         loader.streamChooserWait());
        CaptureContext context;
        context.displayBounds = QRectF(0, 0, 1920, 1080);
        context.scale = 1.0;
        QProcess user;
        user.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        user.start(QStringLiteral(QUIBRA_SOURCE_DIR "/tests/wayland/answer-portal-dialog"),
                   {QStringLiteral("--timeout"), QStringLiteral("60"), QStringLiteral("--delay"), QStringLiteral("3")});
        QElapsedTimer clock;
        clock.start();
        const QImage first = grabber.captureImageFast(context, QRectF(area));
        QVERIFY(user.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(user.readAllStandardOutput()).trimmed(), QStringLiteral("answered"));
        QVERIFY(clock.elapsed() > 3000);
        QVERIFY(!first.isNull());
        QCOMPARE(opaque(first).size(), area.size());
        QVERIFY(!QSettings(AppPaths::settingsFile(), QSettings::IniFormat)
                     .value(QStringLiteral("screenCastRestoreToken"))
                     .toString()
                     .isEmpty());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWaylandScrollFrames)
#include "tst_wayland_scroll_frames.moc"
