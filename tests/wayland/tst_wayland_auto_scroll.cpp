#include "CastPageWindow.h"
#include "GnomeCastSession.h"
#include "PortalAutoScrollSnip.h"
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

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace {

QImage opaquePage(const QImage &image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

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

        PortalAutoScrollSnip snip(area);
        const PermissionProbe::Outcome accessibility = snip.permissions->check(Permission::accessibility);
        QVERIFY2(accessibility.granted, qPrintable(accessibility.cause));
        QVERIFY(snip.input->isAvailable());
        ScreenCastCallCount casts;
        QElapsedTimer took;
        took.start();
        QString answered;
        const std::optional<ScrollOutcome<QImage>> outcome = snip.run(200000, answered);
        QVERIFY(outcome.has_value());
        const double scrolling = autoScrollSeconds(log.text());
        const double screens = double(page.content().height()) / area.height();
        qInfo("automatic Scroll Snip of a %d px page: %.1f s in all, %.1f s scrolling, %.2f s per screen of %d px",
              page.content().height(), took.elapsed() / 1000.0, scrolling, scrolling / screens, area.height());
        // Kept for reading where a slow run's time went, each run's apart,
        // with the casts the run asked for as the checks below left them.
        const auto keep = qScopeGuard([&] {
            QDir(QStringLiteral(QUIBRA_SCREENS_DIR)).mkpath(QStringLiteral("."));
            QFile kept(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-auto-scroll-%1.log")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
            if (!kept.open(QIODevice::WriteOnly)) return;
            kept.write(log.text().toUtf8());
            kept.write(QStringLiteral("run: %1 s per screen; CreateSession %2, Start %3\n")
                           .arg(scrolling / screens, 0, 'f', 2)
                           .arg(casts.count(QStringLiteral("CreateSession")))
                           .arg(casts.count(QStringLiteral("Start")))
                           .toUtf8());
        });
        // The dialog's answer and the run's own outcome first: a run that
        // ended before its cast tells why.
        QVERIFY2(answered == QStringLiteral("answered"), qPrintable(answered + QLatin1Char('\n') + log.text()));
        QVERIFY2(outcome->ok(), qPrintable(outcome->ok() ? QString() : outcome->error().message + log.text()));
        // One screen cast serves the whole run: the page and the scrollbar
        // beside it are cut from its frames.
        QTRY_COMPARE(casts.count(QStringLiteral("CreateSession")), 1);
        QCOMPARE(casts.count(QStringLiteral("Start")), 1);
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
