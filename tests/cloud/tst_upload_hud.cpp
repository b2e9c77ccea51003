// The upload HUD: what it shows for each state of the model, its buttons and
// its spinner; every state is also grabbed to build/screens for a look.

#include "cloud/UploadCenter.h"
#include "cloud/UploadHUD.h"
#include "cloud/UploadHUDRings.h"
#include "cloud/UploadHUDTransition.h"
#include "core/Brand.h"
#include "testing/FakeScheduler.h"
#include "ui/SpringCurve.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include <algorithm>

using Phase = ActiveUpload::Phase;

class TestUploadHUD : public QObject {
    Q_OBJECT

    struct Fixture {
        Fixture()
            : center(clock),
              hud(center, Brand::accent(), QColor::fromRgbF(0.2f, 0.72f, 0.4f), QColor::fromRgbF(0.94f, 0.31f, 0.28f)) {
        }
        FakeScheduler clock;
        UploadCenter center;
        UploadHUD hud;
    };

    // The transitions run on the wall clock, which a busy machine does not
    // hold still while the test looks: what they show is bounded by the
    // most they can have reached within the time the test saw pass since
    // it started them (at most, since they started after the test's clock).
    static double mostSpringShare(const QElapsedTimer &since) {
        const double seconds = double(since.nsecsElapsed()) / 1e9;
        double most = 0;
        for (double t = 0; t < seconds + 0.001; t += 0.001) {
            most = std::max(most, SpringCurve::progress(std::min(t, seconds), UploadHUDTransition::kSpringResponse,
                                                        UploadHUDTransition::kSpringDamping));
        }
        return most;
    }
    static double mostPhaseShare(const QElapsedTimer &since) {
        return UploadHUDTransition::phaseProgress(double(since.nsecsElapsed()) / 1e9);
    }

    static void save(UploadHUD &hud, const QString &name) {
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        // The HUD is see-through around the pill: put it on a desktop-like
        // backdrop, as a compositor would.
        QImage backdrop(hud.size() * 2, QImage::Format_ARGB32_Premultiplied);
        backdrop.setDevicePixelRatio(2);
        backdrop.fill(QColor(196, 206, 222));
        QPainter painter(&backdrop);
        hud.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        QVERIFY(backdrop.save(QStringLiteral(QUIBRA_SCREENS_DIR "/upload-hud-%1.png").arg(name)));
    }

private Q_SLOTS:
    void emptyShowsNothing() {
        Fixture f;
        QCOMPARE(f.hud.size(), QSize(300, 84));
        QCOMPARE(f.hud.icon(), UploadHUD::Icon::none);
        QVERIFY(f.hud.titleText().isEmpty());
        QVERIFY(!f.hud.hideButton()->isVisibleTo(&f.hud));
        // Nothing at all is painted.
        QImage image(f.hud.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        f.hud.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(image.pixelColor(150, 42).alpha(), 0);
    }

    void sendingSnipAndVideo() {
        Fixture f;
        const QUuid snip = f.center.begin(UploadKind::snip, QStringLiteral("Scroll Snip"));
        f.center.update(snip, 0.42);
        QCOMPARE(f.hud.icon(), UploadHUD::Icon::progressRing);
        QCOMPARE(f.hud.titleText(), QStringLiteral("Uploading snip"));
        QCOMPARE(f.hud.detailText(), QString::fromUtf8("42% \u00B7 Scroll Snip"));
        QVERIFY(f.hud.hideButton()->isVisibleTo(&f.hud));
        QVERIFY(!f.hud.pauseButton()->isVisibleTo(&f.hud));  // snips cannot pause
        QTRY_COMPARE(f.hud.displayedProgress(), 0.42);       // the ring eases to the value
        save(f.hud, QStringLiteral("sending-snip"));

        Fixture v;
        const QUuid video = v.center.begin(UploadKind::video, QStringLiteral("clip.mov"));
        QCOMPARE(v.hud.titleText(), QStringLiteral("Uploading video"));
        QVERIFY(v.hud.pauseButton()->isVisibleTo(&v.hud));
        QVERIFY(v.hud.hideButton()->isVisibleTo(&v.hud));
        QCOMPARE(v.hud.pauseButton()->toolTip(), QString::fromUtf8("Pause \u2014 resume from Capture Vault"));
        QCOMPARE(v.hud.hideButton()->toolTip(), QString::fromUtf8("Hide \u2014 the upload keeps going"));
        QVERIFY(v.hud.pauseButton()->x() < v.hud.hideButton()->x());
        // Progress 0 still shows a small arc.
        QCOMPARE(UploadHUDRings::arcFraction(0.0), 0.04);
        save(v.hud, QStringLiteral("sending-video-0"));
        int pauses = 0;
        v.hud.onPause = [&] { ++pauses; };
        QTest::mouseClick(v.hud.pauseButton(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(pauses, 1);
        for (Phase phase : {Phase::processing, Phase::succeeded, Phase::failed, Phase::paused}) {
            Fixture g;
            const QUuid id = g.center.begin(UploadKind::video, std::nullopt);
            if (phase == Phase::processing)
                g.center.update(id, 1.0);
            else
                g.center.finish(id, phase, std::chrono::milliseconds(1000), QStringLiteral("No"));
            QVERIFY(!g.hud.pauseButton()->isVisibleTo(&g.hud));
            QVERIFY(!g.hud.hideButton()->isVisibleTo(&g.hud));
        }
        Q_UNUSED(video);
    }

    void hideButtonDismissesTheEntry() {
        Fixture f;
        const QUuid first = f.center.begin(UploadKind::snip, std::nullopt);
        const QUuid second = f.center.begin(UploadKind::snip, QStringLiteral("second"));
        const QUuid third = f.center.begin(UploadKind::snip, std::nullopt);
        QCOMPARE(f.hud.badgeText(), QStringLiteral("+2"));
        save(f.hud, QStringLiteral("badge"));
        QTest::mouseClick(f.hud.hideButton(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(f.center.hidden().contains(first));
        QCOMPARE(f.hud.shown()->id, second);
        QCOMPARE(f.hud.badgeText(), QStringLiteral("+1"));
        f.center.dismiss(third);
        QVERIFY(f.hud.badgeText().isEmpty());
        // A click on the square's corner, outside the round button, does nothing.
        QTest::mouseClick(f.hud.hideButton(), Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(f.hud.shown()->id, second);
    }

    // On screen with a compositor, a pill grows and fades in on the spring,
    // progress does not interrupt it, a phase change cross-fades, and the
    // last pill fades out; the live pill is back once a pill has arrived.
    void pillsComeAndGoWithAnimations() {
        Fixture f;
        f.hud.setCompositing(true);
        f.hud.show();
        const UploadHUDTransition &transition = f.hud.transition();
        QElapsedTimer since;
        since.start();
        const QUuid id = f.center.begin(UploadKind::video, QStringLiteral("clip.mov"));
        QVERIFY(transition.isSwapping());
        QVERIFY(!f.hud.hideButton()->isVisible());
        // Starts small and clear (on an idle machine: below 0.95 and 0.3).
        const double scale = transition.incomingScale(), opacity = transition.incomingOpacity();
        const double most = mostSpringShare(since);
        QVERIFY2(scale <= UploadHUDTransition::kInsertScale + (1 - UploadHUDTransition::kInsertScale) * most + 1e-6 &&
                     opacity <= most + 1e-6,
                 qPrintable(QStringLiteral("scale %1, opacity %2, at most %3").arg(scale).arg(opacity).arg(most)));
        f.center.update(id, 0.3);
        QVERIFY(transition.isSwapping());
        QTest::qWait(60);
        if (transition.isSwapping()) save(f.hud, QStringLiteral("arriving"));
        QTRY_VERIFY(!transition.isRunning());
        QVERIFY(f.hud.hideButton()->isVisible());

        since.restart();
        f.center.update(id, 1.0);  // sending → processing
        QVERIFY(transition.isRunning() && !transition.isSwapping());
        QVERIFY(f.hud.hideButton()->isVisible() || f.hud.icon() == UploadHUD::Icon::spinner);
        // The old look starts opaque (above 0.5 for the first 40 ms).
        QVERIFY(transition.outgoingOpacity() >= 1 - mostPhaseShare(since) - 1e-6);
        QTRY_VERIFY(!transition.isRunning());

        since.restart();
        f.center.dismiss(id);
        QVERIFY(transition.isSwapping());
        QVERIFY(transition.outgoingOpacity() >= 1 - mostSpringShare(since) - 1e-6);
        QTRY_VERIFY(!transition.isRunning());
        QCOMPARE(f.hud.icon(), UploadHUD::Icon::none);

        // Hidden, or without a compositor: at once.
        f.hud.setCompositing(false);
        f.center.begin(UploadKind::snip, QStringLiteral("Screenshot"));
        QVERIFY(!transition.isRunning());
        QVERIFY(f.hud.hideButton()->isVisible());
    }

    void transitionTiming() {
        QCOMPARE(UploadHUDTransition::phaseProgress(0), 0.0);
        QCOMPARE(UploadHUDTransition::phaseProgress(0.2), 1.0);
        QCOMPARE(UploadHUDTransition::phaseProgress(1), 1.0);
        QVERIFY(UploadHUDTransition::phaseProgress(0.1) > 0.5);  // eases out
    }

    void spinnerTurnsOnlyOnScreen() {
        Fixture f;
        const QUuid id = f.center.begin(UploadKind::video, QStringLiteral("clip.mov"));
        f.center.update(id, 1.0);
        QCOMPARE(f.hud.icon(), UploadHUD::Icon::spinner);
        QCOMPARE(f.hud.detailText(), QString::fromUtf8("Processing\u2026"));
        QVERIFY(!f.hud.isSpinning());  // not shown yet
        f.hud.show();
        QVERIFY(f.hud.isSpinning());
        const qreal before = f.hud.spinnerDegrees();
        QTRY_VERIFY(f.hud.spinnerDegrees() != before);
        save(f.hud, QStringLiteral("processing"));
        f.hud.hide();
        QVERIFY(!f.hud.isSpinning());
        f.hud.show();
        f.center.finish(id, Phase::succeeded, UploadCenter::kSuccessLinger);
        QVERIFY(!f.hud.isSpinning());
    }

    void outcomes() {
        Fixture f;
        const QUuid id = f.center.begin(UploadKind::snip, std::nullopt);
        f.center.finish(id, Phase::succeeded, UploadCenter::kSuccessLinger);
        QCOMPARE(f.hud.icon(), UploadHUD::Icon::succeeded);
        QCOMPARE(f.hud.titleText(), QStringLiteral("Link copied"));
        QCOMPARE(f.hud.detailText(), QStringLiteral("Ready to paste"));
        save(f.hud, QStringLiteral("succeeded"));
        f.clock.advance(1800);
        QCOMPARE(f.hud.icon(), UploadHUD::Icon::none);

        // A message from the notification fall-back.
        f.center.showMessage(QStringLiteral("Recording Failed \u2014 The display was disconnected."), UploadKind::snip);
        QCOMPARE(f.hud.icon(), UploadHUD::Icon::failed);
        QCOMPARE(f.hud.titleText(), QStringLiteral("Upload failed"));
        QCOMPARE(f.hud.detailText(), QString::fromUtf8("Recording Failed \u2014 The display was disconnected."));
        save(f.hud, QStringLiteral("message"));
    }

    // Each way an upload stops reads differently: a pause is neutral and
    // keeps its percentage, a failure is red with its reason.
    void stopsAreToldApart_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("paused") << int(Phase::paused) << int(UploadHUD::Icon::paused) << "Upload paused"
                                << "Paused 37%";
        QTest::newRow("failed") << int(Phase::failed) << int(UploadHUD::Icon::failed) << "Upload failed"
                                << "The host refused the file.";
    }
    void stopsAreToldApart() {
        QFETCH(int, phase);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        Fixture f;
        const QUuid id = f.center.begin(UploadKind::video, QStringLiteral("x.mp4"));
        f.center.update(id, 0.37);
        f.center.finish(id, Phase(phase), UploadCenter::kFailureLinger, QStringLiteral("The host refused the file."));
        QCOMPARE(int(f.hud.icon()), icon);
        QCOMPARE(f.hud.titleText(), title);
        QCOMPARE(f.hud.detailText(), detail);
        save(f.hud, QStringLiteral("stopped-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void noticesKeepTheirOwnTitle() {
        // A critical notice the desktop could not show (a refused delete,
        // nothing uploading): its title, not an upload's.
        Fixture f;
        f.center.showNotice(QStringLiteral("Couldn't Move to Trash"),
                            QStringLiteral("\"Quibra Screenshot\" could not be moved to the Trash."));
        QCOMPARE(f.hud.titleText(), QStringLiteral("Couldn't Move to Trash"));
        QCOMPARE(f.hud.detailText(), QStringLiteral("\"Quibra Screenshot\" could not be moved to the Trash."));
        QCOMPARE(f.hud.icon(), UploadHUD::Icon::failed);
        QVERIFY(!f.hud.pauseButton()->isVisibleTo(&f.hud));
        save(f.hud, QStringLiteral("notice"));
        f.clock.advance(4100);
        QCOMPARE(f.hud.icon(), UploadHUD::Icon::none);

        // A body longer than an upload's message is kept whole: the line
        // reads as its start, the tooltip holds all of it.
        const QString body =
            QStringLiteral("Capture stopped unexpectedly. Quibra will save anything recoverable from the take.");
        f.center.showNotice(QStringLiteral("Recording Interrupted"), body);
        QCOMPARE(f.hud.detailText(), body);
        QVERIFY2(f.hud.fittedDetailText().endsWith(QStringLiteral("\u2026")), qPrintable(f.hud.fittedDetailText()));
        const QString shown = f.hud.fittedDetailText().chopped(1);
        QVERIFY2(shown.size() >= 10 && body.startsWith(shown), qPrintable(f.hud.fittedDetailText()));
        QCOMPARE(f.hud.detailToolTip(), body);
        save(f.hud, QStringLiteral("long-notice"));
    }

    void detailOverrideAndLongSubtitles() {
        Fixture f;
        const QString subtitle = QStringLiteral("a-very-long-recording-name-that-goes-on-and-on-final-cut.mp4");
        f.center.begin(UploadKind::video, subtitle);
        QCOMPARE(f.hud.detailText(), QStringLiteral("0% \u00B7 ") + subtitle);
        // The percentage stays whole; the name is cut in its middle; the
        // whole line is the tooltip.
        QVERIFY(f.hud.fittedDetailText().startsWith(QStringLiteral("0% \u00B7 a-very")));
        QVERIFY(f.hud.fittedDetailText().endsWith(QStringLiteral("cut.mp4")));
        QCOMPARE(f.hud.detailToolTip(), f.hud.detailText());
        save(f.hud, QStringLiteral("long-subtitle"));

        // A rate line too long for the pill gives up its rate first and
        // keeps the time left whole.
        const QString rate = QStringLiteral("66 KB/s \u00B7 53.2 MB left \u00B7 about 25 sec");
        f.center.setDetailOverride(rate);
        QVERIFY(f.hud.fittedDetailText() != rate);
        QVERIFY(f.hud.fittedDetailText().endsWith(QStringLiteral("about 25 sec")));
        QVERIFY(!f.hud.fittedDetailText().contains(QStringLiteral("\u2026")));
        QCOMPARE(f.hud.detailToolTip(), rate);
        save(f.hud, QStringLiteral("rate-line"));
        f.center.setDetailOverride(QStringLiteral("53 MB left"));
        QCOMPARE(f.hud.fittedDetailText(), QStringLiteral("53 MB left"));
        QVERIFY(f.hud.detailToolTip().isEmpty());
        f.center.setDetailOverride(QStringLiteral("2.4 MB/s \u00B7 1 min left"));
        QCOMPARE(f.hud.detailText(), QStringLiteral("2.4 MB/s \u00B7 1 min left"));
        // Whatever the phase.
        f.center.finish(f.center.uploads().at(0).id, Phase::failed, std::chrono::milliseconds(4000),
                        QStringLiteral("Paused \u2014 resume from Capture Vault"));
        QCOMPARE(f.hud.detailText(), QStringLiteral("2.4 MB/s \u00B7 1 min left"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestUploadHUD)
#include "tst_upload_hud.moc"
