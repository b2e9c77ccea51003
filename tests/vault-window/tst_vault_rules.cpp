// The vault window's rules, without a window: filtering and search, the
// selection, date sections and date texts on an injected clock, zoom steps,
// the title editor's dirty state, and the kind and toolbar texts.
#include "vault-window/DetailEditor.h"
#include "vault-window/HostedPageScope.h"
#include "vault-window/RecordRowDelegate.h"
#include "vault-window/VaultDateSections.h"
#include "vault-window/VaultGridCard.h"
#include "vault-window/VaultGridLayout.h"
#include "vault-window/VaultKindStyle.h"
#include "vault-window/VaultRecordFilter.h"
#include "vault-window/VaultToolbarTexts.h"
#include "vault-window/VaultViewMode.h"
#include "vault-window/VaultZoomBar.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Builds one record in memory; the file path is only text made from the title. Size and creation
// time are fixed so that detail texts come out the same on each run, while the id is new per call,
// so two records with the same title are still different records.
CaptureHistoryRecord make(const QString &title, CaptureHistoryKind kind = CaptureHistoryKind::screenshot,
                          std::optional<QString> ocr = std::nullopt, std::optional<QString> caption = std::nullopt) {
    CaptureHistoryRecord r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = title;
    r.caption = caption;
    r.ocrText = ocr;
    r.filePath = QStringLiteral("/v/") + title + (kind == CaptureHistoryKind::video ? ".mp4" : ".png");
    r.width = 1440;
    r.height = 900;
    r.createdAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    // Only videos get a length, resolution and frame rate. The 125 seconds are 2 x 60 + 5, which
    // the search test looks up as "2m 5s".
    if (kind == CaptureHistoryKind::video) {
        r.duration = 125;
        r.resolution = QStringLiteral("1080p");
        r.fps = 60;
    }
    return r;
}

// A small vault: two stills, a Scroll Snip, two videos (one without frame rate).
std::vector<CaptureHistoryRecord> vault() {
    // The order of these records is part of the contract: tests compare title lists in this order
    // and change records by position, such as records[1] for the invoice. Adding or moving an
    // entry means revising those expectations.
    std::vector<CaptureHistoryRecord> v;
    v.push_back(make("Team meeting notes", CaptureHistoryKind::screenshot, QStringLiteral("Agenda: Q3 budget")));
    v.push_back(make("Invoice", CaptureHistoryKind::screenshot, std::nullopt, QStringLiteral("secretword")));
    v.push_back(make("Long page", CaptureHistoryKind::scrollSnip, QStringLiteral("Résumé of the café")));
    v.push_back(make("Demo take", CaptureHistoryKind::video));
    // Clearing the optional fields leaves a video whose details cannot mention a frame rate, so a
    // search for "fps" has one video to find and one to pass over.
    auto bare = make("Old take", CaptureHistoryKind::video);
    bare.fps.reset();
    bare.resolution.reset();
    v.push_back(bare);
    return v;
}

// Turns the filter's result, which is positions in the record list, into titles. The order is
// kept, so comparing the lists also checks that matches come back in record order. The indexes
// must belong to the very list passed in.
QStringList titles(const std::vector<CaptureHistoryRecord> &records, const std::vector<int> &indexes) {
    QStringList out;
    for (int i : indexes) out << records[size_t(i)].title;
    return out;
}

}  // namespace

// Qt Test runs these private slots in declaration order and feeds a slot from the one with the
// same name plus _data, once per row. Each test builds its own records and helpers, so no state
// passes between them.
class TestVaultRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filter_data();
    void filter();
    void narrowingSearchMatchesFullSearch();
    void searchFollowsRecordChanges();
    void searchAgreesWithAPlainScan();
    void selection_data();
    void selection();
    void sections_data();
    void sections();
    void monthTitlesFollowTheYear();
    void sectionsOnDaylightSavingDays();
    void formattedDate();
    void zoomSteps();
    void editorDirtyAndCommit_data();
    void editorDirtyAndCommit();
    void formatLabelAndKindColours();
    void rowMarks();
    void gridColumns_data();
    void gridColumns();
    void gridPlacesSectionsAndCards();
    void gridPinsTheHeaderOfTheScrolledSection();
    void toolbarTexts();
    void viewModeFromStoredText();
    void hostedPageScope_data();
    void hostedPageScope();
};

void TestVaultRules::filter_data() {
    // An int column carries the kind because the row needs a value for "no kind"; filter() turns a
    // negative number into an empty optional.
    QTest::addColumn<int>("kind");  // -1: all kinds
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{"Team meeting notes", "Invoice", "Long page", "Demo take", "Old take"};
    QTest::newRow("nothing") << -1 << "" << all;
    // White space is trimmed away before the search is judged empty, so spaces, a newline and a
    // tab act like no search, and the kind alone decides.
    QTest::newRow("only spaces filters by kind alone")
        << int(CaptureHistoryKind::video) << "  \n\t " << QStringList{"Demo take", "Old take"};
    QTest::newRow("case-insensitive title") << -1 << "MEETING" << QStringList{"Team meeting notes"};
    // No title or recognised text in the vault contains "scroll"; the match has to come from the
    // name of the record's kind.
    QTest::newRow("kind name") << -1 << "scroll" << QStringList{"Long page"};
    QTest::newRow("video kind name") << -1 << "video" << QStringList{"Demo take", "Old take"};
    QTest::newRow("fps only where known") << -1 << "fps" << QStringList{"Demo take"};
    // Width and height are searchable for stills only. Both videos have the same 1440 by 900 size
    // and must still stay out of the result.
    QTest::newRow("detail of stills") << -1 << "1440x900" << QStringList{"Team meeting notes", "Invoice", "Long page"};
    QTest::newRow("recognised text") << -1 << "q3 BUDGET" << QStringList{"Team meeting notes"};
    // Case is folded but accents are not removed: plain "resume" misses "Résumé", while the
    // upper-case accented form in the next row finds it.
    QTest::newRow("diacritics count") << -1 << "resume" << QStringList{};
    QTest::newRow("diacritics match") << -1 << "RÉSUMÉ" << QStringList{"Long page"};
    // The invoice holds this word in its caption and nowhere else, so a hit here would mean
    // captions had entered the search.
    QTest::newRow("caption is not searched") << -1 << "secretword" << QStringList{};
    // Only the outer spaces go. The one between the words stays part of the text to find, so this
    // is a phrase search and not a search for separate words.
    QTest::newRow("inner spaces kept") << -1 << " meeting notes " << QStringList{"Team meeting notes"};
    // Each field is searched by itself. A title ending in "notes" followed by the kind's name must
    // not read as one running text.
    QTest::newRow("no match across fields") << -1 << "notes screenshot" << QStringList{};
    QTest::newRow("kind and search") << int(CaptureHistoryKind::scrollSnip) << "take" << QStringList{};
    // This string holds one NUL character and so is not empty. It must count as a real search
    // without a match, not as a missing search that returns everything.
    QTest::newRow("nul never matches") << -1 << QString(QChar(0)) << QStringList{};
}

void TestVaultRules::filter() {
    QFETCH(int, kind);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    const auto records = vault();
    const std::optional<CaptureHistoryKind> k =
        kind < 0 ? std::nullopt : std::optional(static_cast<CaptureHistoryKind>(kind));
    // Uses the static filter, which takes the records directly and needs no update() first. Later
    // tests use it as the reference for the index object.
    QCOMPARE(titles(records, VaultRecordFilter::filter(records, k, search)), expected);
}

void TestVaultRules::narrowingSearchMatchesFullSearch() {
    // Typing a word narrows the previous matches; deleting letters, changing
    // the kind or a record change must search everything again.
    const auto records = vault();
    // This object keeps state between calls: update() gives it the records, and each filter() call
    // may build on the one before. The order of the queries below therefore matters.
    VaultRecordFilter index;
    index.update(records);
    // From "t" to "take" each query extends the last, so narrowing is allowed. Going back to "tak"
    // can match more than before, and "o" shares nothing with it; reusing the earlier matches
    // there would lose records.
    const QStringList typed{"t", "ta", "tak", "take", "tak", "o", "ol", "old"};
    for (const QString &query : typed) {
        QCOMPARE(titles(records, index.filter(std::nullopt, query)),
                 titles(records, VaultRecordFilter::filter(records, std::nullopt, query)));
    }
    // The previous query was "old" over all kinds. Neither the text nor the kind carries over, so
    // both videos must be found afresh.
    QCOMPARE(titles(records, index.filter(CaptureHistoryKind::video, "take")), (QStringList{"Demo take", "Old take"}));
    QCOMPARE(titles(records, index.filter(std::nullopt, "take a")), QStringList{});
    // The query before this one matched nothing. All five titles contain an "e", so a result below
    // five would show that the search had started from that empty set.
    QCOMPARE(titles(records, index.filter(std::nullopt, "e")).size(), 5);
}

void TestVaultRules::searchFollowsRecordChanges() {
    auto records = vault();
    VaultRecordFilter index;
    index.update(records);
    QVERIFY(index.filter(std::nullopt, "invoice").size() == 1);
    // Asking for the word before it exists makes the index see a query with no matches. The same
    // query after update() must not be answered from that earlier result.
    QVERIFY(index.filter(std::nullopt, "quarterly").empty());
    // New recognised text and a retitle reach the search.
    records[1].ocrText = QStringLiteral("Quarterly report");
    records[0].title = QStringLiteral("Renamed");
    // The index gets the edited list only through this call; filter() on the object takes no
    // records, so an update has to follow each change.
    index.update(records);
    // Only the recognised text of the second record changed, which is why the hit is still listed
    // under the title "Invoice".
    QCOMPARE(titles(records, index.filter(std::nullopt, "quarterly")), QStringList{"Invoice"});
    QVERIFY(index.filter(std::nullopt, "meeting").empty());
    // A removed record is gone from the results.
    records.erase(records.begin() + 1);
    // Erasing the second record moves each later one down by a position. Results are positions, so
    // the index has to be rebuilt from the shortened list before they can be used with it.
    index.update(records);
    QVERIFY(index.filter(std::nullopt, "quarterly").empty());
}

void TestVaultRules::searchAgreesWithAPlainScan() {
    // The folded index (ASCII fast path, per-run folding, the pair and
    // triple bits that skip records, remembered and narrowed queries) must
    // find exactly what a plain case-insensitive scan of the fields finds.
    const QStringList words{"Größe", "GROSSE",   "naïve",   "NAÏVE", "Straße", "café", "ΣΟΦΙΑ",
                            "σοφία", "İstanbul", "invoice", "Q3",    "€19.99", "—",    "ok",
                            "x",     "日本語",   "ǅemal",   "ﬁle",   "report"};
    // A fixed seed gives the same records on each run, so a failing query can be repeated. Adding
    // a draw or changing the word list shifts everything generated after it.
    QRandomGenerator rng(7);
    std::vector<CaptureHistoryRecord> records;
    for (int i = 0; i < 1200; ++i) {  // enough to go through the workers
        QString text;
        // The loop's limit is drawn again before each pass. The first pass is certain, since the
        // limit is at least 1, and a text has at most 12 words, with short texts more likely than
        // long ones.
        for (int w = 0; w < 1 + int(rng.bounded(12)); ++w) text += words[rng.bounded(words.size())] + ' ';
        // The appended number makes each title unique, so comparing titles identifies the exact
        // records. Every third record is a video and every fifth has no recognised text; record 0
        // and each fifteenth after it are both.
        auto r = make(words[rng.bounded(words.size())] + QString::number(i),
                      i % 3 ? CaptureHistoryKind::screenshot : CaptureHistoryKind::video,
                      i % 5 ? std::optional(text) : std::nullopt);
        records.push_back(r);
    }
    // The slow reference: it folds each field anew for each query and keeps nothing between calls.
    // It takes kind names and detail texts from the production code, so this test checks the
    // searching, not the wording of those fields.
    auto plain = [&](const QString &query) {
        const QString q = query.trimmed().toCaseFolded();
        QStringList out;
        for (const auto &r : records) {
            // The fields stay in a list and are not joined, so a query cannot match across two of
            // them. The caption is left out because the filter does not search it.
            QStringList fields{r.title, VaultRecordFilter::kindName(r.kind), r.detailText()};
            if (r.ocrText) fields << *r.ocrText;
            for (const QString &field : fields) {
                if (q.isEmpty() || field.toCaseFolded().contains(q)) {
                    out << r.title;
                    // One matching field is enough; without the break a record that matches in its
                    // title and its text would be listed twice.
                    break;
                }
            }
        }
        return out;
    };
    VaultRecordFilter index;
    index.update(records);
    QStringList queries;
    // Takes each beginning and each ending of a word: "ok" gives "o", "k", "ok", "ok". Beginnings
    // and endings alternate, so the index often has to drop the previous matches, and the whole
    // word comes twice in a row, which repeats a query unchanged.
    for (const QString &word : words)
        for (int n = 1; n <= word.size(); ++n) queries << word.left(n) << word.mid(word.size() - n);
    // These reach cases the word pieces do not: a folded form typed out, a match across the space
    // between two words, text from the kind and detail fields, a query without matches, and the
    // empty query that returns every record.
    queries << "ss"
            << "grösse"
            << "e g"
            << "video"
            << "1440x"
            << "2m 5s"
            << "zzz"
            << "";
    for (const QString &query : queries) {
        QCOMPARE(titles(records, index.filter(std::nullopt, query)), plain(query));
    }
}

void TestVaultRules::selection_data() {
    // Rows name records by position because the ids are created at run time; selection()
    // translates the numbers into ids.
    QTest::addColumn<int>("selected");  // index into ids, -1 none, -2 a stale id
    QTest::addColumn<QList<int>>("filtered");
    QTest::addColumn<int>("expected");  // -1 none
    QTest::newRow("kept when it passes") << 2 << QList<int>{0, 2} << 2;
    // Record 1 is filtered out of {0, 2}. The selection goes to the first entry left, 0, and not
    // to the one that followed it.
    QTest::newRow("moves to the first that remains") << 1 << QList<int>{0, 2} << 0;
    QTest::newRow("nothing remains") << 1 << QList<int>{} << -1;
    QTest::newRow("none selected picks the first") << -1 << QList<int>{2} << 2;
    QTest::newRow("stale id picks the first") << -2 << QList<int>{1, 2} << 1;
}

void TestVaultRules::selection() {
    QFETCH(int, selected);
    QFETCH(QList<int>, filtered);
    QFETCH(int, expected);
    const std::vector<QUuid> ids{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    std::optional<QUuid> current;
    if (selected >= 0) current = ids[size_t(selected)];
    // A fresh id that is in no list plays the part of a record that no longer exists. It differs
    // from having no selection, yet the outcome must be the same.
    if (selected == -2) current = QUuid::createUuid();
    std::vector<QUuid> filteredIDs;
    for (int i : filtered) filteredIDs.push_back(ids[size_t(i)]);
    const auto result = VaultSelection::normalized(current, filteredIDs);
    // An empty result is expected only when the filtered list is empty; otherwise something is
    // always selected.
    QCOMPARE(result, expected < 0 ? std::nullopt : std::optional(ids[size_t(expected)]));
}

void TestVaultRules::sections_data() {
    QTest::addColumn<QList<QDateTime>>("dates");
    QTest::addColumn<QStringList>("expected");  // one title per date
    // Times are built in a named zone, not the machine's own, so the day boundaries in these rows
    // are the same wherever the test runs.
    const QTimeZone zone("Europe/Berlin");
    auto at = [&](int y, int m, int d, int h = 0, int min = 0, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min, s), zone);
    };
    // "Now" is 14 June 2026, 15:00 in Berlin.
    QTest::newRow("a second after midnight") << QList<QDateTime>{at(2026, 6, 14, 0, 0, 1)} << QStringList{"Today"};
    // Dates after "now" have no section of their own. Even one more than six months ahead goes
    // under Today.
    QTest::newRow("future") << QList<QDateTime>{at(2027, 1, 1)} << QStringList{"Today"};
    QTest::newRow("start of yesterday") << QList<QDateTime>{at(2026, 6, 13)} << QStringList{"Yesterday"};
    QTest::newRow("a second before yesterday")
        << QList<QDateTime>{at(2026, 6, 12, 23, 59, 59)} << QStringList{"Previous 7 Days"};
    // Seven calendar days before 14 June is 7 June, and its first moment still belongs to the
    // group. One second earlier, in the next row, falls into the 30-day group.
    QTest::newRow("start of seven days ago") << QList<QDateTime>{at(2026, 6, 7)} << QStringList{"Previous 7 Days"};
    QTest::newRow("a second earlier") << QList<QDateTime>{at(2026, 6, 6, 23, 59, 59)}
                                      << QStringList{"Previous 30 Days"};
    // Thirty calendar days before 14 June is 15 May. Its midnight is the last moment of this
    // group; the second before it goes under the name of the month.
    QTest::newRow("start of thirty days ago") << QList<QDateTime>{at(2026, 5, 15)} << QStringList{"Previous 30 Days"};
    QTest::newRow("a second before thirty days") << QList<QDateTime>{at(2026, 5, 14, 23, 59, 59)} << QStringList{"May"};
    QTest::newRow("this year's month") << QList<QDateTime>{at(2026, 3, 3)} << QStringList{"March"};
    QTest::newRow("an earlier year") << QList<QDateTime>{at(2024, 3, 3)} << QStringList{"March 2024"};
    // 22:30 UTC on 13 June is 00:30 on 14 June in Berlin, which is two hours ahead in summer. The
    // day must be taken after conversion to the zone, or this would read Yesterday.
    QTest::newRow("UTC instant in the zone's day")
        << QList<QDateTime>{QDateTime(QDate(2026, 6, 13), QTime(22, 30), QTimeZone::utc())} << QStringList{"Today"};
}

void TestVaultRules::sections() {
    QFETCH(QList<QDateTime>, dates);
    QFETCH(QStringList, expected);
    const QTimeZone zone("Europe/Berlin");
    // Locale and zone are passed in, so month names and day limits do not depend on the settings
    // of the machine that runs the test.
    VaultDateSections sections(QLocale(QLocale::English, QLocale::UnitedStates), zone);
    const QDateTime now(QDate(2026, 6, 14), QTime(15, 0), zone);
    const auto result = sections.sections(std::vector<QDateTime>(dates.begin(), dates.end()), now);
    QStringList got;
    for (const auto &section : result) got << section.title;
    QCOMPARE(got, expected);
}

void TestVaultRules::monthTitlesFollowTheYear() {
    const QTimeZone zone("Europe/Berlin");
    // The same object serves all the calls below with different values of "now". A title it kept
    // from the first call would show up as a wrong one in the second.
    VaultDateSections sections(QLocale(QLocale::English, QLocale::UnitedStates), zone);
    auto at = [&](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(10, 0), zone); };
    const std::vector<QDateTime> dates{at(2025, 12, 2), at(2025, 3, 4), at(2024, 3, 4), at(2025, 12, 20)};
    auto titlesAt = [&](const QDateTime &now) {
        QStringList out;
        for (const auto &s : sections.sections(dates, now)) out << s.title + ":" + QString::number(s.items.size());
        return out;
    };
    // In 2025 the months of 2025 are bare names; two Marches stay apart.
    QCOMPARE(titlesAt(QDateTime(QDate(2025, 12, 31), QTime(23, 0), zone)),
             (QStringList{"Previous 30 Days:2", "March:1", "March 2024:1"}));
    // On 5 January the titles made last year must not stay bare.
    QCOMPARE(titlesAt(QDateTime(QDate(2026, 1, 5), QTime(9, 0), zone)),
             (QStringList{"December 2025:1", "March 2025:1", "March 2024:1", "Previous 30 Days:1"}));
    // Unsorted input: sections in order of first occurrence.
    const std::vector<QDateTime> unsorted{at(2026, 1, 4), at(2026, 1, 5), at(2026, 1, 4)};
    QStringList got;
    for (const auto &s : sections.sections(unsorted, QDateTime(QDate(2026, 1, 5), QTime(9, 0), zone)))
        got << s.title + ":" + QString::number(s.items.size());
    QCOMPARE(got, (QStringList{"Yesterday:2", "Today:1"}));
    QVERIFY(sections.sections({}, QDateTime::currentDateTime()).empty());
}

void TestVaultRules::sectionsOnDaylightSavingDays() {
    // Berlin springs forward on 29 March 2026 (23-hour day) and falls back on
    // 25 October (25-hour day); boundaries are calendar days, not 24 h steps.
    const QTimeZone zone("Europe/Berlin");
    VaultDateSections sections(QLocale(QLocale::English, QLocale::UnitedStates), zone);
    auto titleOf = [&](const QDateTime &date, const QDateTime &now) {
        return sections.sections({date}, now).front().title;
    };
    const QDateTime afterSpring(QDate(2026, 3, 30), QTime(0, 30), zone);
    QCOMPARE(titleOf(QDateTime(QDate(2026, 3, 29), QTime(0, 0), zone), afterSpring), QStringLiteral("Yesterday"));
    // Stepping back 24 hours from midnight on the 30th would reach 23:00 on the 28th, because the
    // 29th has only 23 hours. This time would then be called Yesterday.
    QCOMPARE(titleOf(QDateTime(QDate(2026, 3, 28), QTime(23, 59, 59), zone), afterSpring),
             QStringLiteral("Previous 7 Days"));
    const QDateTime afterFall(QDate(2026, 10, 26), QTime(0, 30), zone);
    // Here a 24-hour step back from midnight would stop at 01:00 on the 25th, an hour after the
    // long day began, and its first moment would miss Yesterday.
    QCOMPARE(titleOf(QDateTime(QDate(2026, 10, 25), QTime(0, 0), zone), afterFall), QStringLiteral("Yesterday"));
    QCOMPARE(titleOf(QDateTime(QDate(2026, 10, 26), QTime(0, 0), zone), afterFall), QStringLiteral("Today"));
    // The next midnight after a 25-hour day is 25 hours after its start.
    const QDateTime fallDay(QDate(2026, 10, 25), QTime(0, 0), zone);
    // Starts one minute into the day, so the call has to find the next midnight from inside the
    // long day. The difference is measured from the day's start: 25 x 3600 = 90000 seconds.
    QCOMPARE(fallDay.secsTo(sections.nextMidnight(fallDay.addSecs(60))), 25 * 3600);
    // Where midnight does not exist (Santiago springs forward at 00:00), the
    // day starts at the first moment that does.
    const QTimeZone santiago("America/Santiago");
    VaultDateSections chile(QLocale(QLocale::English, QLocale::UnitedStates), santiago);
    const QDateTime next = chile.nextMidnight(QDateTime(QDate(2026, 9, 5), QTime(12, 0), santiago));
    // Only the date and the order are checked, not the clock time, since midnight of 6 September
    // is not a time that exists there.
    QCOMPARE(next.toTimeZone(santiago).date(), QDate(2026, 9, 6));
    QVERIFY(next > QDateTime(QDate(2026, 9, 5), QTime(12, 0), santiago));
}

void TestVaultRules::formattedDate() {
    const QTimeZone zone("Europe/Berlin");
    const VaultDateSections sections(QLocale(QLocale::English, QLocale::UnitedStates), zone);
    const QDateTime now(QDate(2026, 6, 14), QTime(15, 0), zone);
    // A time on the current day is shown without a date. This one is seven minutes after "now", so
    // being slightly in the future does not change the form.
    QCOMPARE(sections.formattedDate(QDateTime(QDate(2026, 6, 14), QTime(15, 7), zone), now), QStringLiteral("3:07 PM"));
    QCOMPARE(sections.formattedDate(QDateTime(QDate(2026, 6, 13), QTime(21, 15), zone), now),
             QStringLiteral("Yesterday, 9:15 PM"));
    // Older dates carry the year even when it is the current one, unlike the section titles, which
    // drop it for months of this year.
    QCOMPARE(sections.formattedDate(QDateTime(QDate(2026, 3, 5), QTime(15, 7), zone), now),
             QStringLiteral("Mar 5, 2026, 3:07 PM"));
}

void TestVaultRules::zoomSteps() {
    using namespace VaultZoom;
    QStringList ins, outs;
    // The loop ends only when a step reaches the limit exactly, so it relies on zoomIn() clamping.
    // Each step multiplies by 1.25: 1.25, 1.5625 shown as 156%, up to 3.81; the next would be 4.77
    // and is cut to 4.
    for (double z = 1.0; canZoomIn(z);) ins << label(z = zoomIn(z));
    // Going out divides by 1.25: 0.8, 0.64, 0.512 and so on down to 0.262. The next value, 0.21,
    // is raised to the lower limit of 0.25.
    for (double z = 1.0; canZoomOut(z);) outs << label(z = zoomOut(z));
    QCOMPARE(ins, (QStringList{"125%", "156%", "195%", "244%", "305%", "381%", "400%"}));
    QCOMPARE(outs, (QStringList{"80%", "64%", "51%", "41%", "33%", "26%", "25%"}));
    // From a value off the usual steps the limit still holds: 0.3 / 1.25 is 0.24, below 0.25, and
    // 3.9 x 1.25 is 4.875, above 4.
    QCOMPARE(zoomOut(0.3), 0.25);
    QCOMPARE(zoomIn(3.9), 4.0);
    QVERIFY(!canZoomIn(4.0) && !canZoomOut(0.25));
    double z = 0.25;
    // Steps start from the current zoom and do not snap to round values. Six steps up from 0.25
    // give about 0.954, so the labels go from 95% to 119% and pass over 100%.
    for (int i = 0; i < 6; ++i) z = zoomIn(z);
    QCOMPARE(label(z), QStringLiteral("95%"));
    QCOMPARE(label(zoomIn(z)), QStringLiteral("119%"));
    QCOMPARE(label(zoomOut(4.0)), QStringLiteral("320%"));
    QCOMPARE(label(1.0), QStringLiteral("100%"));
    QCOMPARE(label(0.005), QStringLiteral("1%"));  // halves away from zero
}

void TestVaultRules::editorDirtyAndCommit_data() {
    QTest::addColumn<bool>("video");
    // The dash is needed because an empty string has its own meaning: a caption that is present
    // but empty. The test turns the dash into an empty optional.
    QTest::addColumn<QString>("storedCaption");  // "-" for none
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("savedCaption");  // "-" for none
    QTest::newRow("unchanged") << false << "-"
                               << "Stored"
                               << "" << false << "-";
    QTest::newRow("spaces around title") << false << "-"
                                         << "  Stored \n"
                                         << "" << false << "-";
    QTest::newRow("new title") << false << "-"
                               << "New"
                               << "" << true << "-";
    // A title of spaces only does not count as an edit, so clearing the field cannot by itself
    // cause a save.
    QTest::newRow("blank title") << false << "-"
                                 << "   "
                                 << "" << false << "-";
    QTest::newRow("image caption ignored") << false << "old"
                                           << "Stored"
                                           << "changed" << false << "-";
    // The new title makes the record dirty, but the typed caption is not passed on: for an image
    // the commit carries no caption at all, which is different from an empty one.
    QTest::newRow("image title keeps caption") << false << "old"
                                               << "New"
                                               << "changed" << true << "-";
    // The blank title does not stop the caption from being saved. The commit still holds the title
    // as typed, here an empty string.
    QTest::newRow("video caption added") << true << "-"
                                         << ""
                                         << "About" << true << "About";
    QTest::newRow("video trailing space") << true << "Desc"
                                          << "Stored"
                                          << "Desc " << false << "-";
    // Deleting a video's caption has to be saved as an empty string. An empty optional is what the
    // commit carries when there is no caption to write, so the two must not be mixed up.
    QTest::newRow("video caption deleted") << true << "Desc"
                                           << "Stored"
                                           << "" << true << "";
}

void TestVaultRules::editorDirtyAndCommit() {
    QFETCH(bool, video);
    QFETCH(QString, storedCaption);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    QFETCH(bool, dirty);
    QFETCH(QString, savedCaption);
    CaptureHistoryRecord r = make("Stored", video ? CaptureHistoryKind::video : CaptureHistoryKind::screenshot,
                                  std::nullopt, storedCaption == "-" ? std::nullopt : std::optional(storedCaption));
    QCOMPARE(DetailEditor::isDirty(r, title, caption), dirty);
    const auto commit = DetailEditor::commitFor(r, title, caption);
    // Ties the two functions together: a commit exists exactly when isDirty() says so. If their
    // rules drifted apart, the editor could report changes that it then has nothing to save for.
    QCOMPARE(commit.has_value(), dirty);
    if (commit) {
        QCOMPARE(commit->title, title);  // as typed: the store trims
        QCOMPARE(commit->caption, savedCaption == "-" ? std::nullopt : std::optional(savedCaption));
    }
}

void TestVaultRules::formatLabelAndKindColours() {
    auto label = [](const QString &path, CaptureHistoryKind kind) {
        CaptureHistoryRecord r;
        r.filePath = path;
        r.kind = kind;
        return VaultKindStyle::formatLabel(r);
    };
    QCOMPARE(label("/a/b.mov", CaptureHistoryKind::video), QStringLiteral("MOV"));
    QCOMPARE(label("/a/b.Png", CaptureHistoryKind::screenshot), QStringLiteral("PNG"));
    // The dot belongs to the folder name, not the file. Looking for the last dot in the whole path
    // would give "DIR/NOEXT" instead of falling back to the kind.
    QCOMPARE(label("/a.dir/noext", CaptureHistoryKind::screenshot), QStringLiteral("IMAGE"));
    QCOMPARE(label("/a/noext", CaptureHistoryKind::scrollSnip), QStringLiteral("IMAGE"));
    QCOMPARE(label("/a/noext", CaptureHistoryKind::video), QStringLiteral("VIDEO"));
    // A dot with nothing after it leaves an empty extension, which has to be treated like none, or
    // the label would be blank.
    QCOMPARE(label("/a/trailing.", CaptureHistoryKind::video), QStringLiteral("VIDEO"));

    const QColor dark = VaultKindStyle::textTint(CaptureHistoryKind::scrollSnip, Brand::Appearance::dark);
    const QColor light = VaultKindStyle::textTint(CaptureHistoryKind::scrollSnip, Brand::Appearance::light);
    QCOMPARE(dark, QColor::fromRgbF(0.74f, 0.64f, 1.0f));
    QCOMPARE(light, QColor::fromRgbF(0.44f, 0.28f, 0.90f));
    // The still's tint is compared with the brand colour itself, so a change to the brand needs no
    // change here, while the Scroll Snip tints are fixed numbers that do.
    QCOMPARE(VaultKindStyle::textTint(CaptureHistoryKind::screenshot, Brand::Appearance::dark),
             Brand::accentOnSurface(Brand::Appearance::dark));
}

void TestVaultRules::rowMarks() {
    using M = RecordRowDelegate::Mark;
    CaptureHistoryRecord r = make("x", CaptureHistoryKind::video);
    // The pair holds uploading first and failed second. Together with the link on the record the
    // order of precedence is uploading, failed, uploaded, none.
    QCOMPARE(RecordRowDelegate::markFor(r, {false, false}), M::none);
    r.remoteURL = QStringLiteral("https://host/v/1");
    QCOMPARE(RecordRowDelegate::markFor(r, {false, false}), M::uploaded);
    // The record still has a link from an earlier upload here; a later failure has to win over it,
    // or the user would see a success mark.
    QCOMPARE(RecordRowDelegate::markFor(r, {false, true}), M::failed);
    QCOMPARE(RecordRowDelegate::markFor(r, {true, true}), M::uploading);
    // The grid's cards follow the same rules: uploading and failed shows the
    // spinner; failed with a link shows the failure.
    using G = VaultGridCard::Mark;
    // The third value is uploading and the fourth failed. The extra parentheses are needed because
    // the macro would otherwise split its arguments at the commas inside the braces.
    QCOMPARE((VaultGridCard{r, false, true, true}.mark()), G::uploading);
    QCOMPARE((VaultGridCard{r, false, false, true}.mark()), G::failed);
    QCOMPARE((VaultGridCard{r, false, false, false}.mark()), G::uploaded);
    // With the link gone and neither flag set nothing is left to report, which shows that the
    // uploaded mark came from the link alone.
    r.remoteURL.reset();
    QCOMPARE((VaultGridCard{r, false, false, false}.mark()), G::none);
    QCOMPARE(VaultGridCard::markToolTip(G::failed), QStringLiteral("Upload failed"));
    QCOMPARE(VaultGridCard::markToolTip(G::uploaded), QStringLiteral("Uploaded"));
}

void TestVaultRules::gridColumns_data() {
    QTest::addColumn<qreal>("width");  // inside the grid's side insets
    QTest::addColumn<int>("count");
    QTest::addColumn<qreal>("columnWidth");
    // Two columns of 140 and one gap of 10 make 290. The next row gives the smallest width for
    // three: 3 x 126 + 2 x 10 = 398.
    QTest::newRow("the sidebar: two of 140") << 290.0 << 2 << 140.0;
    QTest::newRow("three from 398") << 398.0 << 3 << 126.0;
    // One point less leaves room for only two columns, each (397 - 10) / 2 = 193.5 wide before the
    // cap of 180. The rest of the width stays unused.
    QTest::newRow("two just below") << 397.0 << 2 << 180.0;  // 193.5 capped
    // A second column would need 2 x 126 + 10 = 262 points, so 250 gives one column, and that is
    // held at 180.
    QTest::newRow("one, capped at 180") << 250.0 << 1 << 180.0;
    QTest::newRow("narrower than a column") << 100.0 << 1 << 100.0;
    // Seven columns need 7 x 126 + 60 = 942 points and eight would need 1078. The six gaps take
    // 60, and the remaining 940 are shared out.
    QTest::newRow("wide") << 1000.0 << 7 << (1000.0 - 60) / 7;
    // The count stays at one even without any width, so code that divides cards by columns does
    // not divide by zero.
    QTest::newRow("no width") << 0.0 << 1 << 0.0;
}

void TestVaultRules::gridColumns() {
    QFETCH(qreal, width);
    QFETCH(int, count);
    QFETCH(qreal, columnWidth);
    const VaultGridLayout::Columns columns = VaultGridLayout::layoutGrid(width);
    QCOMPARE(columns.count, count);
    QCOMPARE(columns.width, columnWidth);
    QVERIFY(columns.width <= VaultGridLayout::kMaxColumnWidth);
}

void TestVaultRules::gridPlacesSectionsAndCards() {
    using namespace VaultGridLayout;
    // The 322-point sidebar: 16-point insets, two cards of 140 per row.
    const Layout layout({3, 1}, 322);
    QCOMPARE(layout.columns(), (Columns{2, 140}));
    const Section &first = layout.sections()[0];
    QCOMPARE(first.headerTop, kVerticalPadding);
    QCOMPARE(first.gridTop, kVerticalPadding + kHeaderHeight);
    // Three cards in two columns need a second, half-filled row; rounding down would let the next
    // section overlap the third card.
    QCOMPARE(first.rows, 2);
    QCOMPARE(layout.cardRect({0, 0}), QRectF(16, first.gridTop, 140, kCardHeight));
    // The second column starts at 16 + 140 + 10 = 166.
    QCOMPARE(layout.cardRect({0, 1}), QRectF(166, first.gridTop, 140, kCardHeight));
    QCOMPARE(layout.cardRect({0, 2}), QRectF(16, first.gridTop + kCardHeight + kRowSpacing, 140, kCardHeight));
    const Section &second = layout.sections()[1];
    QCOMPARE(second.headerTop, first.bottom + kSectionSpacing);
    QCOMPARE(layout.height(), second.bottom + kVerticalPadding);
    // Section 0 has cards 0 to 2. An index past the end gives a null rectangle and not the place
    // where a fourth card would go, although its row has room.
    QVERIFY(layout.cardRect({0, 3}).isNull());

    // Hits land on cards, not in the gaps between them.
    QCOMPARE(layout.cardAt({20, first.gridTop + 1}), std::optional(CardIndex{0, 0}));
    // The point lies in the second column of the second row, where the grid has a cell but the
    // section has no card. Working out row and column is not enough; the card count must be
    // checked too.
    QCOMPARE(layout.cardAt({300, first.gridTop + kCardHeight + kRowSpacing + 5}), std::nullopt);  // no fourth card
    // The first column ends at 156 and the second begins at 166, so 160 is in the gap.
    QCOMPARE(layout.cardAt({160, first.gridTop + 5}), std::nullopt);                              // between columns
    QCOMPARE(layout.cardAt({20, first.gridTop + kCardHeight + 5}), std::nullopt);                 // between rows
    QCOMPARE(layout.cardAt({20, second.headerTop + 5}), std::nullopt);                            // a header
    QCOMPARE(layout.cardAt({20, second.gridTop + 1}), std::optional(CardIndex{1, 0}));

    // A band holds the cards that meet it, in order, and nothing else.
    const auto band = layout.cardsIn(first.gridTop + kCardHeight + 1, second.gridTop + 1);
    QCOMPARE(band, (std::vector<CardIndex>{{0, 2}, {1, 0}}));
    QVERIFY(layout.cardsIn(layout.height(), layout.height() + 500).empty());

    // Ten thousand cards: as many steps as sections, a band of one screen.
    const Layout big({4000, 6000}, 322);
    // The band of 600 points meets five rows of two cards. The result has to depend on the band's
    // height and not on the ten thousand cards in the layout.
    QCOMPARE(big.cardsIn(300000, 300600).size(), size_t(10));
    QCOMPARE(big.sections()[1].rows, 3000);
}

void TestVaultRules::gridPinsTheHeaderOfTheScrolledSection() {
    using namespace VaultGridLayout;
    const Layout layout({4, 1}, 322);
    const Section &first = layout.sections()[0];
    // At the top every header lies where it belongs.
    QCOMPARE(layout.pinnedHeader(0).has_value(), false);
    // Scrolled into the first section: its header stays at the top...
    auto pinned = layout.pinnedHeader(first.gridTop + 50);
    QVERIFY(pinned);
    QCOMPARE(pinned->section, 0);
    QCOMPARE(pinned->top, 0.0);
    // ...until the end of its section pushes it up...
    pinned = layout.pinnedHeader(first.bottom - 10);
    // Ten points of the section are left in view, so the header's lower edge must sit at 10 and
    // its top at 10 minus its height.
    QCOMPARE(pinned->top, 10 - kHeaderHeight);
    // ...and the next one takes over once scrolled past its own place.
    QCOMPARE(layout.pinnedHeader(first.bottom + 5).has_value(), false);  // the gap before it
    pinned = layout.pinnedHeader(layout.sections()[1].headerTop + 1);
    QCOMPARE(pinned->section, 1);
}

void TestVaultRules::toolbarTexts() {
    using namespace VaultToolbarTexts;
    // An empty size text leaves out the bullet as well, so no separator is left hanging after the
    // count.
    QCOMPARE(statsText(1, QString()), QStringLiteral("1 item"));
    QCOMPARE(statsText(0, QString()), QStringLiteral("0 items"));
    QCOMPARE(statsText(12, QStringLiteral("12.3 MB")), QStringLiteral("12 items • 12.3 MB"));
    // A single capture gets its own wording in the title and the button, not just a changed
    // number. Without a size the first sentence ends right after "vault".
    const auto one = clearConfirmation(1, QString(), QStringLiteral("example.com"));
    QCOMPARE(one.title, QStringLiteral("Move your only capture to the Trash?"));
    QCOMPARE(one.destructiveButton, QStringLiteral("Move 1 Capture to Trash"));
    QCOMPARE(one.message, QStringLiteral("This empties the entire vault. The files go to the Trash and can be "
                                         "recovered from there until you empty it. Anything already uploaded to "
                                         "example.com stays online."));
    const auto many = clearConfirmation(42, QStringLiteral("1.2 GB"), QStringLiteral("example.com"));
    QCOMPARE(many.title, QStringLiteral("Move all 42 captures to the Trash?"));
    QCOMPARE(many.destructiveButton, QStringLiteral("Move 42 Captures to Trash"));
    // When the size is known it is added to the first sentence; the rest of the message goes on as
    // before.
    QVERIFY(many.message.startsWith(QStringLiteral("This empties the entire vault — 1.2 GB of captures. The files")));
    // The last argument counts captures stored outside the vault folder. It adds a sentence at the
    // very end, and the verb and pronouns have to agree with the number. Calls without the
    // argument, as above, get no such sentence.
    QVERIFY(clearConfirmation(2, QString(), QStringLiteral("example.com"), 1)
                .message.endsWith(QStringLiteral("stays online. 1 capture saved outside the vault leaves it; its file "
                                                 "stays in its folder.")));
    QVERIFY(clearConfirmation(9, QString(), QStringLiteral("example.com"), 3)
                .message.endsWith(QStringLiteral(" 3 captures saved outside the vault leave it; their files stay in "
                                                 "their folders.")));
    // Spaces around the stored address are dropped, and scheme and path are left out, since the
    // result is meant for the middle of a sentence.
    QCOMPARE(serviceHost(QStringLiteral(" https://snips.example.org/base ")), QStringLiteral("snips.example.org"));
    QCOMPARE(serviceHost(QString()), QStringLiteral("the Quibra service"));
}

void TestVaultRules::viewModeFromStoredText() {
    QCOMPARE(VaultViewModes::fromRaw("grid"), VaultViewMode::grid);
    // The match is exact, so "Grid" with a capital does not count. Empty or unknown stored text
    // falls back to the list instead of failing.
    for (const char *raw : {"", "list", "Grid", "tiles"}) QCOMPARE(VaultViewModes::fromRaw(raw), VaultViewMode::list);
    QCOMPARE(VaultViewModes::raw(VaultViewMode::grid), QStringLiteral("grid"));
}

void TestVaultRules::hostedPageScope_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("onService");
    const QString base = QStringLiteral("https://service.example");
    QTest::newRow("the service's page") << base << "https://service.example/v/abc?t=1#x" << true;
    QTest::newRow("upper case") << base << "HTTPS://Service.EXAMPLE/v/abc" << true;
    // A dot at the end of a host name only marks the DNS root, so both spellings name the same
    // host and have to compare equal.
    QTest::newRow("trailing dot") << base << "https://service.example./v/abc" << true;
    // 443 is the port https uses when none is written. The comparison must fill in that default,
    // or the same page would be judged differently by its spelling.
    QTest::newRow("explicit default port") << base << "https://service.example:443/v/abc" << true;
    QTest::newRow("a host under it") << base << "https://video.service.example/play/1" << true;
    QTest::newRow("two levels under it") << base << "https://a.b.service.example/" << true;
    QTest::newRow("another port") << base << "https://service.example:8443/" << false;
    QTest::newRow("plain http") << base << "http://service.example/v/abc" << false;
    QTest::newRow("another scheme") << base << "ftp://service.example/" << false;
    QTest::newRow("another host") << base << "https://evil.example/" << false;
    // The text ends like the service's host but has no dot before it, so it is a different domain.
    // A plain "ends with" test would accept it.
    QTest::newRow("name that ends alike") << base << "https://evilservice.example/" << false;
    QTest::newRow("service name as a label") << base << "https://service.example.evil.example/" << false;
    // What stands before the @ is user information; the host is the part after it. The decision
    // has to use the parsed host and not the start of the text.
    QTest::newRow("service name as user") << base << "https://service.example@evil.example/" << false;
    // Host, scheme and port are right here, yet a URL that carries a user name and password is
    // still refused.
    QTest::newRow("user and password") << base << "https://user:pw@service.example/" << false;
    // The fifth letter is the Cyrillic U+0456, which looks like a Latin "i". After conversion to
    // its ASCII form the host differs from the service's.
    QTest::newRow("look-alike letter") << base << QString::fromUtf8("https://serv\u0456ce.example/") << false;
    // The rule goes one way: hosts under the service's name belong to it, but the domain above it
    // does not.
    QTest::newRow("parent domain") << base << "https://example/" << false;
    QTest::newRow("no host") << base << "https:///v/abc" << false;
    QTest::newRow("empty") << base << "" << false;
    QTest::newRow("no base") << ""
                             << "https://service.example/" << false;
    const QString idn = QString::fromUtf8("https://b\u00fccher.example");
    QTest::newRow("international, as typed") << idn << QString::fromUtf8("https://B\u00dcCHER.example/v/1") << true;
    // The ASCII (Punycode) form and the typed form with "ü" name the same host, so both sides must
    // be brought to one form before they are compared.
    QTest::newRow("international, as ACE") << idn << "https://xn--bcher-kva.example/v/1" << true;
    // A plain http base is allowed here. The page has to use the base's scheme and port, so http
    // is refused above only because that base uses https.
    const QString local = QStringLiteral("http://127.0.0.1:8080");
    QTest::newRow("local service") << local << "http://127.0.0.1:8080/v/abc" << true;
    QTest::newRow("local, other port") << local << "http://127.0.0.1:9090/v/abc" << false;
    // Hosts are compared as written and not looked up, so a name does not equal an address even
    // where both lead to the same machine.
    QTest::newRow("local, by name") << local << "http://localhost:8080/v/abc" << false;
    // The rule for hosts under the service works for names only; an IP address has no subdomains.
    QTest::newRow("nothing is under an address") << local << "http://x.127.0.0.1:8080/" << false;
}

void TestVaultRules::hostedPageScope() {
    QFETCH(QString, base);
    QFETCH(QString, url);
    QFETCH(bool, onService);
    // An empty column means that no service address is set, passed as an empty optional and not as
    // an empty QUrl. Without a base no page can be on the service.
    const std::optional<QUrl> serviceBase = base.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(base));
    QCOMPARE(HostedPageScope::isOnService(QUrl(url), serviceBase), onService);
}

#include "testing/TestMain.h"
// The test class is defined in this .cpp file, so its moc output has to be included after it, as
// the last line does; without that the code Q_OBJECT declares would be missing when linking.
QUIBRA_TEST_GUILESS_MAIN(TestVaultRules)
#include "tst_vault_rules.moc"
