// When a player that says it plays is asked again to play: only when its
// position has stood still (or crept, as Qt's stalled player does) for the
// whole patience, a few times at most, then once "give up".
#include "platform/multimedia/StalledPlaybackWatch.h"

#include <QStringList>
#include <QTest>

#include <functional>

namespace {

constexpr qint64 kSampleMs = 250;

QString stepText(StalledPlaybackWatch::Step step) {
    switch (step) {
        case StalledPlaybackWatch::Step::wait:
            return QStringLiteral("wait");
        case StalledPlaybackWatch::Step::nudge:
            return QStringLiteral("nudge");
        case StalledPlaybackWatch::Step::giveUp:
            return QStringLiteral("give up");
    }
    return {};
}

// Samples every 250 ms from 0 to `untilMs` (both included), the position at
// each given by `position`; returns every step but "wait", as "TIME STEP".
QStringList run(StalledPlaybackWatch &watch, qint64 fromMs, qint64 untilMs, bool playing,
                const std::function<qint64(qint64)> &position) {
    QStringList said;
    for (qint64 now = fromMs; now <= untilMs; now += kSampleMs) {
        const StalledPlaybackWatch::Step step = watch.sample(now, playing, position(now));
        if (step != StalledPlaybackWatch::Step::wait) said << QStringLiteral("%1 %2").arg(now).arg(stepText(step));
    }
    return said;
}

}  // namespace

class TestStalledPlaybackWatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nudgesOnlyAPlayerThatStandsStill_data() {
        QTest::addColumn<bool>("playing");
        // How far the position moves in a second of playing.
        QTest::addColumn<qint64>("perSecond");
        QTest::addColumn<qint64>("untilMs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("playing on") << true << qint64(1000) << qint64(20000) << QStringList{};
        QTest::newRow("at half speed") << true << qint64(500) << qint64(20000) << QStringList{};
        // A loaded machine's sound server that takes a while: 60 ms a second.
        QTest::newRow("slow but moving") << true << qint64(60) << qint64(20000) << QStringList{};
        QTest::newRow("paused") << false << qint64(0) << qint64(20000) << QStringList{};
        QTest::newRow("stalled, the clock creeping") << true << qint64(1) << qint64(3000) << QStringList{"2000 nudge"};
        QTest::newRow("stalled for good") << true << qint64(0) << qint64(20000)
                                          << QStringList{"2000 nudge", "4000 nudge", "6000 nudge", "8000 give up"};
    }

    void nudgesOnlyAPlayerThatStandsStill() {
        QFETCH(bool, playing);
        QFETCH(qint64, perSecond);
        QFETCH(qint64, untilMs);
        QFETCH(QStringList, expected);
        StalledPlaybackWatch watch;
        QCOMPARE(run(watch, 0, untilMs, playing, [perSecond](qint64 now) { return 300 + now * perSecond / 1000; }),
                 expected);
    }

    // A nudge that works, a seek and a request each start the patience
    // afresh, with the nudges left.
    void progressASeekOrARequestStartsAfresh() {
        StalledPlaybackWatch watch;
        const auto still = [](qint64) { return qint64(300); };
        QCOMPARE(run(watch, 0, 2000, true, still), QStringList{"2000 nudge"});
        // The nudge worked: it plays for 3 s, then stands still again, and
        // may be nudged three times more.
        QCOMPARE(run(watch, 2250, 5000, true, [](qint64 now) { return 300 + (now - 2000); }), QStringList{});
        QCOMPARE(run(watch, 5250, 13250, true, [](qint64) { return qint64(3300); }),
                 (QStringList{"7000 nudge", "9000 nudge", "11000 nudge", "13000 give up"}));
        // A seek back to the start is a move.
        QCOMPARE(watch.sample(13500, true, 0), StalledPlaybackWatch::Step::wait);
        QCOMPARE(run(watch, 13750, 15250, true, [](qint64) { return qint64(0); }), QStringList{});
        // A request carried out at 15.4 s: patience from there.
        watch.restart();
        QCOMPARE(run(watch, 15500, 17250, true, [](qint64) { return qint64(0); }), QStringList{});
        QCOMPARE(run(watch, 17500, 17500, true, [](qint64) { return qint64(0); }), QStringList{"17500 nudge"});
    }
};

QTEST_GUILESS_MAIN(TestStalledPlaybackWatch)
#include "tst_stalled_playback_watch.moc"
