#include "scroll/AutoScrollFrames.h"
#include "scroll/AutoScrollSettleCheck.h"
#include "scroll/FrameComparison.h"
#include "scroll/WheelClickPlan.h"
#include "scroll/WheelTravel.h"

#include <QPainter>
#include <QTest>

using Kind = WheelTravel::Evidence::Kind;

namespace {

WheelTravel::Evidence evidence(Kind kind, std::vector<int> travels, bool hasContent = true,
                               bool commandAgrees = false) {
    return {kind, std::move(travels), hasContent, commandAgrees};
}

// A white page 200 by 1200 with a thin blue stripe every 40 rows.
QImage stripedPage() {
    QImage page(200, 1200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int y = 37; y < page.height(); y += 40) p.fillRect(0, y, page.width(), 3, QColor(0xcc, 0xdd, 0xee));
    return page;
}

// The striped page with one short mark of text at `markY`, seen through a
// 300-row window at `offset`.
QImage stripedWindowAt(int offset, int markY) {
    QImage page = stripedPage();
    QPainter p(&page);
    p.fillRect(20, markY, 30, 6, Qt::black);
    p.fillRect(60, markY + 2, 12, 4, Qt::darkRed);
    p.end();
    return page.copy(0, offset, page.width(), 300);
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::vector<WheelTravel::Probe>)
Q_DECLARE_METATYPE(WheelTravel::Evidence)

class TestWheelTravel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The size of a click needs two probes that single out the same travel.
    void pixelsPerClick_data() {
        QTest::addColumn<std::vector<WheelTravel::Probe>>("probes");
        QTest::addColumn<std::optional<int>>("expected");
        using P = WheelTravel::Probe;
        QTest::newRow("two agreeing probes")
            << std::vector<P>{{1, evidence(Kind::unique, {240})}, {1, evidence(Kind::unique, {240})}}
            << std::optional<int>(240);
        QTest::newRow("one probe is not enough")
            << std::vector<P>{{1, evidence(Kind::unique, {240})}} << std::optional<int>();
        QTest::newRow("a page still moving disagrees")
            << std::vector<P>{{1, evidence(Kind::unique, {63})}, {1, evidence(Kind::unique, {240})}}
            << std::optional<int>();
        QTest::newRow("two clicks count as two")
            << std::vector<P>{{2, evidence(Kind::unique, {480})}, {1, evidence(Kind::unique, {240})}}
            << std::optional<int>(240);
        QTest::newRow("repeated rows fit several sizes")
            << std::vector<P>{{1, evidence(Kind::ambiguous, {120, 93, 147})},
                              {1, evidence(Kind::ambiguous, {93, 120, 147})}}
            << std::optional<int>();
        QTest::newRow("repeated rows, one probe singles it out")
            << std::vector<P>{{1, evidence(Kind::ambiguous, {93, 120, 147})}, {1, evidence(Kind::unique, {120})}}
            << std::optional<int>(120);
        // A click that showed late counted with the next probe (240 for one
        // click), a click split over two probes (7 and 233): the size the
        // other probes single out, when more of them do than of any other.
        QTest::newRow("a late click among agreeing probes") << std::vector<P>{{1, evidence(Kind::unique, {120})},
                                                                              {1, evidence(Kind::unique, {240})},
                                                                              {1, evidence(Kind::unique, {120})}}
                                                            << std::optional<int>(120);
        QTest::newRow("a split click among agreeing probes") << std::vector<P>{{1, evidence(Kind::unique, {7})},
                                                                               {1, evidence(Kind::unique, {233})},
                                                                               {1, evidence(Kind::unique, {120})},
                                                                               {1, evidence(Kind::unique, {121})}}
                                                             << std::optional<int>(120);
        QTest::newRow("as many for two sizes") << std::vector<P>{{1, evidence(Kind::unique, {120})},
                                                                 {1, evidence(Kind::unique, {240})},
                                                                 {1, evidence(Kind::unique, {120})},
                                                                 {1, evidence(Kind::unique, {240})}}
                                               << std::optional<int>();
        QTest::newRow("repeated rows don't vote") << std::vector<P>{{1, evidence(Kind::ambiguous, {93, 120})},
                                                                    {1, evidence(Kind::ambiguous, {93, 120})},
                                                                    {1, evidence(Kind::unique, {240})}}
                                                  << std::optional<int>();
        QTest::newRow("probes that saw nothing are left out") << std::vector<P>{{1, evidence(Kind::none, {})},
                                                                                {1, evidence(Kind::unique, {120})},
                                                                                {1, evidence(Kind::unique, {121})}}
                                                              << std::optional<int>(120);
    }
    void pixelsPerClick() {
        QFETCH(std::vector<WheelTravel::Probe>, probes);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(WheelTravel::pixelsPerClick(probes), expected);
    }

    // One step's travel: the command picks among fitting travels; what
    // nothing singles out is not certain.
    void decide_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::vector<int>>("travels");
        QTest::addColumn<bool>("hasContent");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<std::optional<int>>("travel");
        QTest::addColumn<bool>("certain");
        QTest::addColumn<bool>("untilEnd");
        QTest::addColumn<bool>("commandAgrees");
        auto row = [](const char *name, Kind k, std::vector<int> t, bool content, bool confirmed,
                      std::optional<int> travel, bool certain, bool untilEnd, bool commandAgrees = false) {
            QTest::newRow(name) << int(k) << t << content << confirmed << travel << certain << untilEnd
                                << commandAgrees;
        };
        row("rows and command agree", Kind::unique, {480}, true, false, 480, true, false);
        // The command, not the rows, picks: it holds only where the page goes on.
        row("repeated rows, the command picks", Kind::ambiguous, {453, 480, 507}, true, false, 480, true, true);
        row("the page ended early", Kind::unique, {212}, true, false, 212, true, false);
        row("repeated rows at the end", Kind::ambiguous, {212, 239}, true, false, 239, false, false);
        row("no rows agree", Kind::none, {}, true, true, 480, false, false);
        row("plain overlap, confirmed command", Kind::none, {}, false, true, 480, true, true);
        row("plain overlap, command not yet seen", Kind::none, {}, false, false, 480, false, false);
        // Striped rows with a speck of content: another travel fits by a
        // thread, the command fits cell for cell too. The confirmed click
        // picks the command, as long as the page moves on.
        row("thin rows fit another travel and the command", Kind::unique, {52}, true, true, 480, true, true, true);
        row("the same, the command not yet confirmed", Kind::unique, {52}, true, false, 52, false, false, true);
        row("rows too plain to count fit the confirmed command", Kind::none, {}, true, true, 480, true, true, true);
        row("plain rows, the command not yet confirmed", Kind::none, {}, true, false, 480, false, false, true);
    }
    void decide() {
        QFETCH(int, kind);
        QFETCH(std::vector<int>, travels);
        QFETCH(bool, hasContent);
        QFETCH(bool, confirmed);
        QFETCH(std::optional<int>, travel);
        QFETCH(bool, certain);
        QFETCH(bool, untilEnd);
        QFETCH(bool, commandAgrees);
        const auto d = WheelTravel::decide(evidence(Kind(kind), travels, hasContent, commandAgrees), 480, confirmed);
        QCOMPARE(d.travel, travel);
        QCOMPARE(d.certain, certain);
        QCOMPARE(d.certain && d.untilEnd, untilEnd);
    }

    // On stripes every whole number of stripes fits; the command is checked
    // on its own, and a travel off the stripes is not allowed.
    void measureChecksTheCommand() {
        const FrameRows before(FrameComparison::normalized(stripedWindowAt(100, 330)));
        const FrameRows after(FrameComparison::normalized(stripedWindowAt(220, 330)));
        QVERIFY(WheelTravel::measure(before, after, 120).commandAgrees);
        QVERIFY(!WheelTravel::measure(before, after, 130).commandAgrees);
        QVERIFY(!WheelTravel::measure(before, after).commandAgrees);
        // Stripes alone: nothing to single out a travel, and the command
        // lines up or it doesn't.
        const FrameRows plainBefore(FrameComparison::normalized(stripedWindowAt(100, 1100)));
        const FrameRows plainAfter(FrameComparison::normalized(stripedWindowAt(220, 1100)));
        QVERIFY(WheelTravel::measure(plainBefore, plainAfter, 120).commandAgrees);
        QVERIFY(!WheelTravel::measure(plainBefore, plainAfter, 130).commandAgrees);
        // Moved by whole stripes, the frames are the same pixels: as good as
        // unmoved, and marked as frames that can't tell.
        const auto same = WheelTravel::measure(plainBefore, plainAfter);
        QCOMPARE(int(same.kind), int(WheelTravel::Evidence::Kind::unmoved));
        QVERIFY(same.plainSame);
        const auto shifted =
            WheelTravel::measure(plainBefore, FrameRows(FrameComparison::normalized(stripedWindowAt(110, 1100))));
        QVERIFY(shifted.kind != WheelTravel::Evidence::Kind::unmoved && !shifted.plainSame);
        // Frames whose content singles out its place and that did not move
        // are plainly unmoved; one short mark on the stripes is too little
        // for that, and the same pixels can't tell a move by whole stripes.
        QImage rich = stripedWindowAt(100, 330);
        QPainter p(&rich);
        for (int k = 0; k < 24; ++k)
            p.fillRect(8 + k * 7 % 180, 12 + k * 11, 6 + k % 5, 4, QColor::fromHsv(k * 15, 200, 150));
        p.end();
        const FrameRows richRows(FrameComparison::normalized(rich));
        const auto still = WheelTravel::measure(richRows, richRows);
        QCOMPARE(int(still.kind), int(WheelTravel::Evidence::Kind::unmoved));
        QVERIFY(!still.plainSame);
        const auto markStill = WheelTravel::measure(before, before);
        QCOMPARE(int(markStill.kind), int(WheelTravel::Evidence::Kind::unmoved));
        QVERIFY(markStill.plainSame);
        // A travel of whole stripes with the mark only in the first frame:
        // every stripe row is the same at the same place in both frames, so
        // the edges look like fixed bars and leave fewer rows between them
        // than the travel. The command is checked over the whole frame.
        const FrameRows markGone(FrameComparison::normalized(stripedWindowAt(100, 150)));
        const FrameRows fiveStripesOn(FrameComparison::normalized(stripedWindowAt(300, 150)));
        QVERIFY(WheelTravel::measure(markGone, fiveStripesOn, 200).commandAgrees);
        QVERIFY(!WheelTravel::measure(markGone, fiveStripesOn, 210).commandAgrees);
    }

    // At a page's end below a blank stretch the area can show nothing but
    // the top rows of the closing line at its bottom edge: too little to
    // single out a travel. A grab after more clicks is the same pixels, and
    // that is a page that did not move (or moved by whole repeats, which the
    // scrollbar tells apart), not a page whose rows no longer agree.
    void sameFramesWithASliverOfContent() {
        QImage frame(400, 300, QImage::Format_RGB32);
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.fillRect(10, 297, 26, 3, QColor(40, 40, 40));
        p.fillRect(40, 298, 12, 2, QColor(90, 90, 90));
        p.end();
        const FrameRows rows(FrameComparison::normalized(frame));
        const auto e = WheelTravel::measure(rows, rows, 600);
        QCOMPARE(int(e.kind), int(Kind::unmoved));
        QVERIFY(e.plainSame);
        // The sliver one row lower is another frame: the rows disagree.
        QImage lower = frame.copy(0, -1, 400, 300);
        lower.fill(Qt::white);
        QPainter q(&lower);
        q.drawImage(0, 1, frame.copy(0, 0, 400, 299));
        q.end();
        QVERIFY(WheelTravel::measure(rows, FrameRows(FrameComparison::normalized(lower)), 600).kind != Kind::unmoved);
    }

    // A page of link lines that repeat every 1800 device rows, from a real
    // run at scale 2: the page lagged one step (5 px of 960) and then moved
    // on by the rest with the next step's clicks, 1915 px in all, far past
    // the frame's 1108 rows. The rows still agree cell for cell at 115 px,
    // one repeat short, and single that out; the scrollbar, which had
    // followed every kept frame, read 1915 ± 22. Such rows are not certain.
    void rowsFooledByARepeat_data() {
        QTest::addColumn<int>("rowsTravel");
        QTest::addColumn<double>("read");
        QTest::addColumn<bool>("fromLine");
        QTest::addColumn<std::optional<int>>("commanded");
        QTest::addColumn<bool>("doubted");
        QTest::newRow("the real case") << 115 << 1915.0 << true << std::optional<int>(960) << true;
        QTest::newRow("rows as far as the command") << 960 << 1915.0 << true << std::optional<int>(960) << false;
        QTest::newRow("the scrollbar short of the rows") << 115 << 40.0 << true << std::optional<int>(960) << false;
        QTest::newRow("within the scrollbar's slack") << 115 << 130.0 << true << std::optional<int>(960) << false;
        QTest::newRow("a reading from two thumbs only") << 115 << 1915.0 << false << std::optional<int>(960) << false;
        QTest::newRow("no command") << 115 << 1915.0 << true << std::optional<int>() << false;
    }
    void rowsFooledByARepeat() {
        QFETCH(int, rowsTravel);
        QFETCH(double, read);
        QFETCH(bool, fromLine);
        QFETCH(std::optional<int>, commanded);
        QFETCH(bool, doubted);
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/repeating-links-overshoot/");
        const QImage before(dir + QStringLiteral("before.png")), after(dir + QStringLiteral("after.png"));
        QVERIFY(!before.isNull() && !after.isNull());
        const auto e = WheelTravel::measure(FrameRows(FrameComparison::normalized(before)),
                                            FrameRows(FrameComparison::normalized(after)), 960);
        QCOMPARE(int(e.kind), int(Kind::unique));
        QCOMPARE(e.travels, std::vector<int>{115});
        QCOMPARE(WheelTravel::repeatMayFoolRows(rowsTravel, read, 22, fromLine, commanded), doubted);
    }

    // A step short of its clicks is watched again where each grab reads
    // the screen only while the scrollbar's thumb stands well clear of its
    // track's end (a real run under load: 8 px of 480 mid-page, the rest of
    // the clicks landing with the next step), not at the page's end.
    void farShortStepMidPage_data() {
        QTest::addColumn<int>("travel");
        QTest::addColumn<int>("thumbTop");
        QTest::addColumn<bool>("withThumb");
        QTest::addColumn<bool>("watched");
        QTest::newRow("8 of 480 mid-page") << 8 << 276 << true << true;
        QTest::newRow("8 of 480 at the end") << 8 << 567 << true << false;
        QTest::newRow("300 of 480 mid-page") << 300 << 276 << true << true;
        QTest::newRow("as far as the command") << 480 << 276 << true << false;
        QTest::newRow("no scrollbar") << 8 << 0 << false << false;
    }
    void farShortStepMidPage() {
        QFETCH(int, travel);
        QFETCH(int, thumbTop);
        QFETCH(bool, withThumb);
        QFETCH(bool, watched);
        ScrollbarGauge::Thumb thumb;
        thumb.top = thumbTop;
        thumb.length = 21;
        thumb.barTop = 22;
        thumb.barBottom = 622;
        const auto e = evidence(Kind::unique, {travel});
        QCOMPARE(AutoScrollSettleCheck::farShortMidPage(e, 480, withThumb ? std::optional(thumb) : std::nullopt),
                 watched);
    }

    // Where the page stopped short at its end, the travels near what the
    // scrollbar read whose whole overlap agrees: stripes line up every 40
    // rows, so a reading to within a stripe singles one out.
    void travelsNearTheScrollbar() {
        const FrameRows before(FrameComparison::normalized(stripedWindowAt(100, 330)));
        const FrameRows after(FrameComparison::normalized(stripedWindowAt(290, 330)));
        QCOMPARE(WheelTravel::travelsNear(before, after, 195, 12), std::vector<int>{190});
        QCOMPARE(WheelTravel::travelsNear(before, after, 140, 8), std::vector<int>{});  // 130–148: no stripe lines up
        const FrameRows plainBefore(FrameComparison::normalized(stripedWindowAt(100, 1100)));
        const FrameRows plainAfter(FrameComparison::normalized(stripedWindowAt(290, 1100)));
        QCOMPARE(WheelTravel::travelsNear(plainBefore, plainAfter, 195, 45), (std::vector<int>{150, 190, 230}));
    }

    // The scrollbar's say on a step: it picks among travels the rows fit,
    // makes a travel it agrees with hold even at the page's end, and takes
    // certainty from a travel it contradicts; rows that single out a travel
    // stand.
    void weighedWithTheScrollbar_data() {
        QTest::addColumn<WheelTravel::Evidence>("e");
        QTest::addColumn<std::optional<int>>("commanded");
        QTest::addColumn<double>("read");
        QTest::addColumn<std::optional<int>>("travel");
        QTest::addColumn<bool>("certain");
        QTest::addColumn<bool>("untilEnd");
        const auto repeats = evidence(Kind::ambiguous, {42, 73, 104, 135, 166});
        QTest::newRow("picks among fitting travels at the end")
            << repeats << std::optional<int>(360) << 76.0 << std::optional<int>(73) << true << false;
        QTest::newRow("two fitting travels within reach")
            << repeats << std::optional<int>(360) << 88.0 << std::optional<int>(166) << false << false;
        QTest::newRow("agrees with the command's pick")
            << evidence(Kind::ambiguous, {329, 360, 391}) << std::optional<int>(360) << 362.0 << std::optional<int>(360)
            << true << false;
        QTest::newRow("contradicts the confirmed command on plain rows")
            << evidence(Kind::none, {}, false) << std::optional<int>(480) << 91.0 << std::optional<int>(480) << false
            << false;
        QTest::newRow("the page ended short of the command on plain rows")
            << evidence(Kind::ambiguous, {200, 205, 210, 215, 480}) << std::optional<int>(480) << 211.0
            << std::optional<int>(210) << false << false;
        // The rows fit the command and one other travel: the scrollbar picks.
        const auto twoFits = evidence(Kind::unique, {606}, true, true);
        QTest::newRow("the scrollbar agrees with the command")
            << twoFits << std::optional<int>(720) << 718.0 << std::optional<int>(720) << true << false;
        QTest::newRow("the scrollbar agrees with the rows' other travel")
            << twoFits << std::optional<int>(720) << 604.0 << std::optional<int>(606) << true << false;
        QTest::newRow("rows that single it out stand") << evidence(Kind::unique, {240}) << std::optional<int>(240)
                                                       << 150.0 << std::optional<int>(240) << true << false;
    }
    void weighedWithTheScrollbar() {
        QFETCH(WheelTravel::Evidence, e);
        QFETCH(std::optional<int>, commanded);
        QFETCH(double, read);
        std::vector<int> near;
        for (int t : e.travels)
            if (std::abs(t - read) <= 14) near.push_back(t);
        const auto d =
            WheelTravel::withScrollbar(e, WheelTravel::decide(e, commanded, true), read, 14, near, commanded);
        QTEST(d.travel, "travel");
        QTEST(d.certain, "certain");
        QTEST(d.untilEnd, "untilEnd");
    }

    // Steps keep an overlap; a click too big for the band gives no step.
    void clicksPerStep() {
        QCOMPARE(WheelTravel::clicksPerStep(120, 774), 6);  // 774 − 48 = 726 → 6 clicks, 54 rows kept
        QCOMPARE(WheelTravel::clicksPerStep(120, 514), 4);  // 514 − 32 = 482 → 4 clicks, 34 rows kept
        QCOMPARE(WheelTravel::clicksPerStep(240, 928), 3);
        QCOMPARE(WheelTravel::clicksPerStep(240, 260), 0);
        QCOMPARE(WheelTravel::clicksPerStep(0, 800), 0);
        QVERIFY(WheelTravel::minimumOverlap(100) >= 16);
        QCOMPARE(WheelTravel::minimumOverlap(1000), 62);
    }

    // Steps kept before the click's size was known are placed again once it
    // is: the clicks each sent pick among the travels its rows allowed, and
    // only a step whose page had settled becomes certain. A step that sent
    // no clicks, and the first frame, stay as they were.
    void stepsPlacedBeforeTheClickWasKnown() {
        QImage frame(64, 64, QImage::Format_RGB32);
        frame.fill(Qt::white);
        const WheelTravel::Evidence repeats = evidence(Kind::ambiguous, {90, 240});
        const WheelTravel::Decision unknown = WheelTravel::decide(repeats, std::nullopt, false);
        QCOMPARE(unknown.travel, std::optional<int>(90));
        AutoScrollFrames frames(4, ScrollFrameBudget::kDefaultFrameBytes);
        QVERIFY(frames.start(frame));
        QVERIFY(frames.keep(frame, {repeats, unknown, 2, true, {}}));
        QVERIFY(frames.keep(frame, {repeats, unknown, 2, false, {}}));
        QVERIFY(frames.keep(frame, {repeats, unknown, 0, true, {}}));
        QVERIFY(!frames.keep(frame, {repeats, unknown, 2, true, {}}));  // the frame cap
        QVERIFY(frames.full());
        QCOMPARE(frames.refusal(), QStringLiteral("frame limit"));

        WheelClickPlan plan;
        QVERIFY(!plan.addProbe({1, evidence(Kind::unique, {120})}));
        QVERIFY(plan.addProbe({1, evidence(Kind::unique, {120})}));
        QCOMPARE(plan.perClick(), 120);
        plan.redecide(frames);
        QCOMPARE(frames.travels(), (std::vector<int>{0, 240, 240, 90}));
        QCOMPARE(frames.known(), (std::vector<std::optional<int>>{std::nullopt, 240, std::nullopt, std::nullopt}));
        QVERIFY(frames.placements()[1].untilEnd);  // the command, not the rows, picked it
    }

    // Probes over a page of 40-row stripes, one click of 120 rows each. The
    // last two frames show nothing but stripes, the same pixels: the
    // scrollbar said the page moved, so the step was kept. Once the marks
    // earlier have told the click's size, that step is placed at the
    // command like the others, not read again as a page that did not move.
    void stripedProbePlacedOnceTheClickIsKnown() {
        QImage page = stripedPage();
        {
            QPainter p(&page);
            // Two lines of "text", each a few words.
            for (int x = 16; x < 180; x += 34) {
                p.fillRect(x, 190 + x % 5, 26, 12, Qt::black);
                p.fillRect(x + 4, 320 + x % 7, 22, 12, Qt::darkRed);
            }
        }
        AutoScrollFrames frames(8, ScrollFrameBudget::kDefaultFrameBytes);
        WheelClickPlan plan;
        QVERIFY(frames.start(page.copy(0, 0, 200, 300)));
        for (int offset = 120; offset <= 480; offset += 120) {
            const QImage frame = page.copy(0, offset, 200, 300);
            WheelTravel::Evidence e = WheelTravel::measure(frames.lastRows(), AutoScrollFrames::rowsOf(frame));
            if (offset == 480) {
                QVERIFY(e.plainSame);
                WheelTravel::movedByWholeRepeats(e);
            }
            plan.addProbe({1, e});
            QVERIFY(frames.keep(frame, {e, WheelTravel::decide(e, std::nullopt, false), 1, true, {}}));
        }
        QCOMPARE(plan.perClick(), 120);
        plan.redecide(frames);
        QCOMPARE(frames.travels(), (std::vector<int>{0, 120, 120, 120, 120}));
        QCOMPARE(frames.known().back(), std::optional<int>(120));
    }

    // Steps one click at a time over stripes, the click's size still
    // unknown: a plain step the scrollbar said moved, then rows that single
    // out 120 rows twice, the second settling the size before its frame is
    // kept. Both confirm the command, so the plain steps before them are
    // placed with certainty.
    void plainStepsBeforeTheStepThatSettledTheClick() {
        QImage page = stripedPage();
        {
            QPainter p(&page);
            for (int x = 16; x < 180; x += 34) {
                p.fillRect(x, 40 + x % 5, 26, 12, Qt::black);
                p.fillRect(x + 4, 560 + x % 7, 22, 12, Qt::darkRed);
                p.fillRect(x + 2, 700 + x % 3, 24, 12, Qt::darkBlue);
            }
        }
        AutoScrollFrames frames(8, ScrollFrameBudget::kDefaultFrameBytes);
        WheelClickPlan plan;
        QVERIFY(frames.start(page.copy(0, 0, 200, 300)));
        for (int offset = 120; offset <= 600; offset += 120) {
            const QImage frame = page.copy(0, offset, 200, 300);
            WheelTravel::Evidence e = WheelTravel::measure(frames.lastRows(), AutoScrollFrames::rowsOf(frame));
            WheelTravel::movedByWholeRepeats(e);
            if (offset == 600) {
                QCOMPARE(e.kind, Kind::unique);
                plan.learnClick({1, e}, frames);
                QCOMPARE(plan.perClick(), 120);
                break;
            }
            QVERIFY(!plan.addProbe({1, e}));
            QVERIFY(frames.keep(frame, {e, WheelTravel::decide(e, std::nullopt, false), 1, true, {}}));
        }
        QCOMPARE(frames.placements()[2].evidence.kind, Kind::none);  // stripes only, the same pixels
        QCOMPARE(frames.travels(), (std::vector<int>{0, 120, 120, 120, 120}));
        QCOMPARE(frames.known()[2], std::optional<int>(120));
    }
};

QTEST_GUILESS_MAIN(TestWheelTravel)
#include "tst_wheel_travel.moc"
