// A capture from start to name, with real recognition: the source snapshot
// titles the new record, its text then names it, and Copy Text copies it.
#include "capture/CaptureSource.h"
#include "capture/vault/VaultTestSupport.h"
#include "platform/ActiveWindowSource.h"
#include "testing/TextImages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

class OneWindow : public ActiveWindowSource {
public:
    void start() override { Q_EMIT activated(7); }
    std::optional<ActiveWindow> window(quint32 id) const override {
        if (id != 7) return std::nullopt;
        return ActiveWindow{7,   4242, false, QStringLiteral("budget.ods — Spreadsheet"), QStringLiteral("Spreadsheet"),
                            true};
    }
};

}  // namespace

class TestCaptureNaming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newCaptureIsTitledAfterItsWindowThenItsText() {
        VaultFixture f;
        CaptureHistoryManager &vault = f.open();
        CaptureSource source(std::make_unique<OneWindow>());
        source.beginTracking();

        const QImage screen = TextImages::render(
            {1000, 500}, {{QStringLiteral("Travel expenses for March"), 32, {60, 60}},
                          {QStringLiteral("Flights and hotels for the team offsite in Lisbon"), 16, {60, 150}}});
        std::optional<CaptureHistoryRecord> record;
        const auto snapshot = source.snapshot();
        vault.recordScreenshotInBackground(
            screen, false, [&](auto r) { record = r; }, snapshot->title());
        QTRY_VERIFY(record);
        QCOMPARE(record->title, QStringLiteral("budget.ods — Spreadsheet"));
        QVERIFY(record->titleIsAuto);

        // A later capture without a snapshot of its own (a pasted image) is not
        // titled after that window.
        const auto pasted = vault.recordScreenshot(VaultFixture::image(20, 20), false);
        QCOMPARE(pasted->title, QStringLiteral("Screenshot"));

        // The completion comes before the record joins the list (that is
        // queued), so the record may not be there at the first look.
        const auto recognized = [&] {
            const auto current = vault.record(record->id);
            return current && current->ocrText;
        };
        QTRY_VERIFY_WITH_TIMEOUT(recognized(), 20000);
        const CaptureHistoryRecord named = *vault.record(record->id);
        QCOMPARE(named.title, QStringLiteral("Travel expenses for March"));
        QCOMPARE(named.caption, std::optional<QString>("Flights and hotels for the team offsite in Lisbon"));

        vault.copyText(named);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Travel expenses for March\nFlights and hotels for the team offsite in Lisbon"));
        QCOMPARE(f.notifier.notices.last().body, QStringLiteral("2 lines ready to paste."));
    }

    // A full snip with one of our windows on screen (a capture card, the
    // editor): its texts are in the picture but name nothing. Without the
    // region the card's line, large and on top, would be the title.
    void ourWindowsTextsDoNotNameACapture() {
        VaultFixture f;
        CaptureHistoryManager &vault = f.open();
        const QImage screen = TextImages::render(
            {1000, 600}, {{QStringLiteral("Included in the recording"), 36, {60, 40}},
                          {QStringLiteral("Choose Copy Save Annotate"), 20, {60, 110}},
                          {QStringLiteral("Harbor ledger totals"), 28, {60, 300}},
                          {QStringLiteral("Quarterly freight receipts for the northern docks"), 16, {60, 380}}});
        const QList<QRect> card = {QRect(40, 20, 700, 140)};
        std::optional<CaptureHistoryRecord> record;
        vault.recordScreenshotInBackground(
            screen, false, [&](auto r) { record = r; }, std::nullopt, card);
        QTRY_VERIFY(record);
        const auto recognized = [&] {
            const auto current = vault.record(record->id);
            return current && current->ocrText;
        };
        QTRY_VERIFY_WITH_TIMEOUT(recognized(), 20000);
        const CaptureHistoryRecord named = *vault.record(record->id);
        QCOMPARE(named.title, QStringLiteral("Harbor ledger totals"));
        QCOMPARE(named.caption, std::optional<QString>("Quarterly freight receipts for the northern docks"));
        QVERIFY(!named.ocrText->contains(QStringLiteral("recording")));
        QVERIFY(!named.ocrText->contains(QStringLiteral("Annotate")));
    }

    // The blank covers the regions in the picture's pixels, also for a
    // picture at two pixels per point, and only them.
    void blankedCoversTheRegionsInPixels() {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDevicePixelRatio(2);
        for (int x = 20; x < 60; ++x) image.setPixel(x, 30, qRgb(0, 0, 0));
        const QImage out = CaptureHistoryNaming::blanked(image, {QRect(10, 20, 60, 20)});
        QCOMPARE(out.devicePixelRatio(), 2.0);
        QCOMPARE(out.pixel(30, 30), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(30, 30), qRgb(0, 0, 0));  // the caller's copy is untouched
        QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
        QCOMPARE(CaptureHistoryNaming::blanked(indexed, {QRect(10, 20, 60, 20)}).pixel(30, 30), qRgb(255, 255, 255));
        QCOMPARE(CaptureHistoryNaming::blanked(image, {QRect(10, 20, 5, 5)}).pixel(30, 30), qRgb(0, 0, 0));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureNaming)
#include "tst_capture_naming.moc"
