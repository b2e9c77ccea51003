// A user's snip upload end to end, against the fake web service: a capture
// shows the quick-access card, its Upload button sends the snip, the HUD
// follows it to "Link copied", and the link is on the clipboard and in the
// vault record.

#include "FakeService.h"
#include "capture/QuickAccessFakes.h"
#include "capture/QuickAccessOverlayView.h"
#include "cloud/CloudManager.h"
#include "cloud/UploadCenter.h"
#include "cloud/UploadHUD.h"
#include "core/AppEvents.h"
#include "core/Brand.h"
#include "core/ServiceConfig.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

class TestSnipUploadFlow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uploadFromTheCardAndPasteTheLink() {
        FakeService service;
        // QFAIL ends the test here, so a missing service is reported as such and not as a timeout
        // further down.
        if (!service.available()) QFAIL("the fake web service is not running (run the tests in scripts/test-session)");
        QTemporaryDir bodies;
        VaultFixture vault;
        vault.open();
        ClipboardWriter clipboardWriter;
        ClipboardLog clipboard;
        clipboard.attach(clipboardWriter);
        FakeScheduler timers;
        ServiceConfig config(service.url, service.secret);
        UploadCenter center(timers);
        CloudManager cloud(config, center, bodies.path());

        QuickAccessOverlayManager::Services services(*vault.settings, clipboardWriter, cloud);
        // The lambda and the pointers below refer to locals of this test. Those are declared
        // before quickAccess and so are destroyed after it.
        services.vault = [&] { return vault.vault.get(); };
        services.notifier = &vault.notifier;
        services.scheduler = &timers;
        QuickAccessOverlayManager quickAccess(std::move(services));
        // One fresh value serves as both the license key and the scope, which lets the request
        // count at the end cover this run alone.
        const QString key = FakeService::newScope();
        vault.settings->setLicenseKey(key);
        vault.settings->setPostCaptureAction(PostCaptureAction::showOverlay);

        // The spy must exist before show(), or an early signal would go unrecorded.
        QSignalSpy handled(&quickAccess, &QuickAccessOverlayManager::captureHandled);
        QImage image(320, 200, QImage::Format_ARGB32);
        image.fill(QColor(40, 160, 90));
        quickAccess.show(image, false);
        QVERIFY(handled.wait(5000));
        QTRY_VERIFY(!vault.vault->records().empty());
        QVERIFY(quickAccess.currentItem());

        QuickAccessOverlayView card(quickAccess, *vault.settings, AppEvents::shared(), {});
        UploadHUD hud(center, Brand::accent(), Qt::green, Qt::red);
        // The button is found by its visible text, so renaming it makes the check after the loop
        // fail.
        QAbstractButton *upload = nullptr;
        for (QAbstractButton *button : card.findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Upload")) upload = button;
        QVERIFY(upload);
        // Every state the HUD went through (a small snip can be sent
        // between two looks).
        QStringList shown;
        // Runs on each change of the center and drops a line equal to the last one, so repeated
        // signals do not pad the list.
        connect(&center, &UploadCenter::uploadsChanged, this, [&] {
            const QString line = hud.titleText() + QStringLiteral(" / ") + hud.detailText();
            if (shown.isEmpty() || shown.last() != line) shown << line;
        });
        card.show();
        QTRY_VERIFY(upload->isVisible());
        upload->click();

        QTRY_COMPARE_WITH_TIMEOUT(hud.titleText(), QStringLiteral("Link copied"), 20000);
        QCOMPARE(hud.detailText(), QStringLiteral("Ready to paste"));
        // At least two entries are needed, or the first and last comparisons below could look at
        // the same state.
        QVERIFY2(shown.size() >= 2, qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(shown.first(), QStringLiteral("Uploading snip / 0%"));
        QCOMPARE(shown.last(), QStringLiteral("Link copied / Ready to paste"));

        // The isEmpty() check comes first because last() must not be called on an empty list.
        QTRY_VERIFY(!clipboard.writes.isEmpty() && clipboard.writes.last().text.startsWith(service.url + "/s/"));
        const QString link = clipboard.writes.last().text;
        // The record is polled, since the link may reach the vault later than the clipboard.
        QTRY_COMPARE(vault.vault->records().front().remoteURL.value_or(QString()), link);
        QCOMPARE(service.requests(key).size(), 1);
        // Drained while everything still exists: clipboard is declared after clipboardWriter and
        // is therefore destroyed before it.
        clipboardWriter.drain();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestSnipUploadFlow)
#include "tst_snip_upload_flow.moc"
