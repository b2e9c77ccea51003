#include "CastPageWindow.h"
#include "GnomeCastSession.h"
#include "PortalSessionWatch.h"
#include "../scroll/AutoScrollTiming.h"
#include "app/PlatformLoader.h"
#include "core/PermissionProbe.h"
#include "platform/ScrollInput.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollAreaSelector.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollingScreenshotManager.h"
#include "support/AppPaths.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace {

QImage opaquePage(const QImage &image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

// The area the user dragged.
struct DraggedArea : ScrollAreaSelector {
    explicit DraggedArea(QRectF area) : area(area) {}
    QRectF area;
    void select(const QString &, Completion completion) override {
        QTimer::singleShot(0, [completion, a = area] { completion(ScrollSelectionResult::of(a)); });
    }
};

}  // namespace

// An automatic Scroll Snip in a headless GNOME session (mutter, Xwayland, the
// portal's GNOME backend): Accessibility counts as granted where the portal
// offers remote desktop sessions, the wheel reaches a real X client through
// one (the user allows it in the portal's dialog, answered here through
// AT-SPI), frames come from the portal's screen cast, and the stitched page
// is the whole page.
class TestWaylandAutoScroll : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QUIBRA_REQUIRE_GNOME_CAST_GRANT();
        QVERIFY(SyntheticPage::loadFont());
    }

    void automaticScrollSnipStitchesTheWholePage() {
        LogCapture log;
        CastPageWindow shown(1400);
        const SyntheticPage &page = shown.page;
        const QRect area = shown.area;
        ScrollFixtureWindow &window = shown.window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const PlatformLoader loader(QStringLiteral("screen=portal"));
        const std::shared_ptr<PermissionProbe> permissions = loader.permissionProbe();
        const PermissionProbe::Outcome accessibility = permissions->check(Permission::accessibility);
        QVERIFY2(accessibility.granted, qPrintable(accessibility.cause));
        std::unique_ptr<ScrollInput> input = loader.scrollInput();
        QVERIFY(input->isAvailable());
        ScreenScrollFrameGrabber frames(loader.scrollFrameGrabbers(), ScreenScrollFrameGrabber::kDefaultBound,
                                        loader.streamChooserWait());
        frames.setFrameLag(loader.scrollFrameLag());
        SteadyScrollClock clock;
        DraggedArea selector{QRectF(area)};
        ScrollingScreenshotManager engine({[] { return ScrollCaptureMode::auto_; },
                                           [&](Permission p) { return permissions->check(p).granted; },
                                           selector,
                                           frames,
                                           *input,
                                           clock,
                                           {},
                                           nullptr});
        PortalDialogAnswer dialog(
            {QStringLiteral("--timeout"), QStringLiteral("120"), QStringLiteral("--allow-remote")});
        ScreenCastCallCount casts;
        std::optional<ScrollOutcome<QImage>> outcome;
        QElapsedTimer took;
        took.start();
        engine.capture({}, [&](ScrollOutcome<QImage> result) { outcome = std::move(result); });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 200000);
        const double scrolling = autoScrollSeconds(log.text());
        const double screens = double(page.content().height()) / area.height();
        qInfo("automatic Scroll Snip of a %d px page: %.1f s in all, %.1f s scrolling, %.2f s per screen of %d px",
              page.content().height(), took.elapsed() / 1000.0, scrolling, scrolling / screens, area.height());
        // One screen cast serves the whole run: the page and the scrollbar
        // beside it are cut from its frames.
        QTRY_COMPARE(casts.count(QStringLiteral("CreateSession")), 1);
        QCOMPARE(casts.count(QStringLiteral("Start")), 1);
        const QString answered = dialog.finish();
        QVERIFY2(answered == QStringLiteral("answered"), qPrintable(answered));
        QVERIFY2(outcome->ok(), qPrintable(outcome->ok() ? QString() : outcome->error().message + log.text()));
        QVERIFY2(window.offset() == page.maxOffset(), qPrintable(log.text()));
        QCOMPARE(opaquePage(outcome->value()), opaquePage(page.content()));
        QVERIFY(log.contains(QStringLiteral("remote desktop started")));
    }

    // The user shares the screen but leaves remote interaction unticked: a
    // refusal with its cause (which turns an automatic run into manual
    // capture or the notice), and nothing scrolled.
    void sharingWithoutRemoteInteractionIsRefused() {
        CastPageWindow shown(1400);
        ScrollFixtureWindow &window = shown.window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const PlatformLoader loader(QStringLiteral("screen=portal"));
        std::unique_ptr<ScrollInput> input = loader.scrollInput();
        // Share pressed with remote interaction left unticked.
        PortalDialogAnswer dialog({QStringLiteral("--timeout"), QStringLiteral("120")});
        QString cause;
        QVERIFY(!input->beginRun(&cause));
        input->endRun();
        QCOMPARE(dialog.finish(), QStringLiteral("answered"));
        QVERIFY2(cause.contains(QStringLiteral("pointer")), qPrintable(cause));
        QCOMPARE(window.offset(), 0);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWaylandAutoScroll)
#include "tst_wayland_auto_scroll.moc"
