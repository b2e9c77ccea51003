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
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureNaming)
#include "tst_capture_naming.moc"
