// What the vault window lists, without a window: the records that pass the
// kind filter and the search, their date sections pointing back into the
// store's list, and the selection kept or moved as the listing changes.
#include "vault-window/VaultListing.h"

#include <QTest>

namespace {

const QTimeZone kListingZone("Europe/Berlin");
const QDateTime kListingNow(QDate(2026, 6, 14), QTime(15, 0), kListingZone);

CaptureHistoryRecord listed(const QString &title, CaptureHistoryKind kind, int daysAgo) {
    CaptureHistoryRecord r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = title;
    r.filePath = "/nowhere/" + title + ".png";
    r.createdAt = kListingNow.addDays(-daysAgo);
    return r;
}

}  // namespace

class TestVaultListing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsIndexTheStoresList();
    void selectionFollowsTheCriteria();
    void theIndexWaitsForItsFirstNeed();
};

// An unfiltered listing needs no search index: it lists the store as the
// index would, and the first search or kind filter makes the index from the
// store's list as it is then, changes made before included.
void TestVaultListing::theIndexWaitsForItsFirstNeed() {
    std::vector<CaptureHistoryRecord> records{listed("Morning notes", CaptureHistoryKind::screenshot, 0),
                                              listed("Demo", CaptureHistoryKind::video, 1),
                                              listed("Quarterly report", CaptureHistoryKind::screenshot, 40)};
    VaultListing listing(records, QLocale(QLocale::English, QLocale::UnitedStates), kListingZone);
    listing.rebuild(kListingNow);
    QVERIFY(!listing.isIndexed());
    QCOMPARE(listing.filtered(), (std::vector<int>{0, 1, 2}));
    QCOMPARE(listing.sections().size(), size_t(3));
    QCOMPARE(listing.sections()[1].title, QStringLiteral("Yesterday"));
    QCOMPARE(listing.sections()[1].items, std::vector<int>{1});
    // Spaces alone are no search either.
    listing.setSearchText(QStringLiteral("  "));
    listing.rebuild(kListingNow);
    QVERIFY(!listing.isIndexed());
    QCOMPARE(listing.filtered().size(), size_t(3));

    records.insert(records.begin(), listed("New report", CaptureHistoryKind::screenshot, 0));
    listing.recordsChanged();
    QVERIFY(listing.setSearchText(QStringLiteral("report")));
    listing.rebuild(kListingNow);
    QVERIFY(listing.isIndexed());
    QCOMPARE(listing.filtered(), (std::vector<int>{0, 3}));

    // A later change reaches the index made.
    records.erase(records.begin());
    listing.recordsChanged();
    listing.rebuild(kListingNow);
    QCOMPARE(listing.filtered(), std::vector<int>{2});
    QVERIFY(listing.setKindFilter(CaptureHistoryKind::video));
    QVERIFY(listing.setSearchText(QString()));
    listing.rebuild(kListingNow);
    QCOMPARE(listing.filtered(), std::vector<int>{1});
}

void TestVaultListing::sectionsIndexTheStoresList() {
    // Store order, newest first; the video and the Scroll Snip sit between
    // the screenshots, so filtered and store indexes differ.
    const std::vector<CaptureHistoryRecord> records{
        listed("Morning notes", CaptureHistoryKind::screenshot, 0), listed("Demo", CaptureHistoryKind::video, 0),
        listed("Receipt", CaptureHistoryKind::screenshot, 1), listed("Long page", CaptureHistoryKind::scrollSnip, 3),
        listed("Quarterly report", CaptureHistoryKind::screenshot, 40)};
    VaultListing listing(records, QLocale(QLocale::English, QLocale::UnitedStates), kListingZone);

    QVERIFY(listing.setKindFilter(CaptureHistoryKind::screenshot));
    QVERIFY(!listing.setKindFilter(CaptureHistoryKind::screenshot));  // unchanged: nothing to rebuild
    listing.rebuild(kListingNow);
    QCOMPARE(listing.filtered(), (std::vector<int>{0, 2, 4}));
    const auto &sections = listing.sections();
    QCOMPARE(sections.size(), size_t(3));
    QCOMPARE(sections[0].title, QStringLiteral("Today"));
    QCOMPARE(sections[0].items, std::vector<int>{0});
    QCOMPARE(sections[1].title, QStringLiteral("Yesterday"));
    QCOMPARE(sections[1].items, std::vector<int>{2});
    QCOMPARE(sections[2].items, std::vector<int>{4});

    QVERIFY(listing.setSearchText(QStringLiteral("report")));
    listing.rebuild(kListingNow);
    QCOMPARE(listing.filtered(), std::vector<int>{4});
    QCOMPARE(listing.sections().size(), size_t(1));
    QCOMPARE(listing.sections()[0].items, std::vector<int>{4});
    QCOMPARE(listing.filteredRecords().front().title, QStringLiteral("Quarterly report"));
}

void TestVaultListing::selectionFollowsTheCriteria() {
    std::vector<CaptureHistoryRecord> records{listed("Shot", CaptureHistoryKind::screenshot, 0),
                                              listed("Take", CaptureHistoryKind::video, 0),
                                              listed("Older shot", CaptureHistoryKind::screenshot, 2)};
    VaultListing listing(records, QLocale(QLocale::English, QLocale::UnitedStates), kListingZone);
    listing.rebuild(kListingNow);
    const QUuid take = records[1].id;
    QCOMPARE(listing.normalized(take), std::optional(take));

    // Filtered out: the first listed record takes its place; any record of
    // the store is still found by id.
    listing.setKindFilter(CaptureHistoryKind::screenshot);
    listing.rebuild(kListingNow);
    QCOMPARE(listing.normalized(take), std::optional(records[0].id));
    QCOMPARE(listing.normalized(records[2].id), std::optional(records[2].id));
    QVERIFY(listing.recordWithId(take));

    // The store's list changed under the listing: a new capture comes first.
    records.insert(records.begin(), listed("Newest", CaptureHistoryKind::screenshot, 0));
    listing.recordsChanged();
    listing.rebuild(kListingNow);
    QCOMPARE(listing.firstId(), std::optional(records[0].id));
    QCOMPARE(listing.filtered(), (std::vector<int>{0, 1, 3}));

    // Nothing passes: no selection, no record for the detail pane.
    listing.setSearchText(QStringLiteral("no such words"));
    listing.rebuild(kListingNow);
    QVERIFY(listing.isEmpty());
    QCOMPARE(listing.normalized(records[0].id), std::nullopt);
    QCOMPARE(listing.selected(std::nullopt), nullptr);
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVaultListing)
#include "tst_vault_listing.moc"
