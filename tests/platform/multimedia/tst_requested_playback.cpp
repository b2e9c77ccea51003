// The main thread's view of a player on the media thread: what was asked
// shows at once and holds until the player reports having carried it out;
// reports from before a request, or older than one already taken, don't
// undo it.
#include "platform/multimedia/RequestedPlayback.h"

#include <QTest>

namespace {

PlaybackStatus reported(quint64 handled, qint64 position, bool playing, bool atEnd = false) {
    PlaybackStatus status;
    status.handled = handled;
    status.position = position;
    status.duration = 3000;
    status.playing = playing;
    status.atEnd = atEnd;
    status.hasAudio = true;
    return status;
}

}  // namespace

class TestRequestedPlayback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aRequestHoldsUntilCarriedOut_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("playing");
        // -1: the position the player reports.
        QTest::addColumn<qint64>("position");
        QTest::newRow("play") << "play" << true << qint64(-1);
        QTest::newRow("pause") << "pause" << false << qint64(-1);
        QTest::newRow("stop") << "stop" << false << qint64(0);
        QTest::newRow("seek") << "seek" << true << qint64(2500);
    }

    // The player plays at 1200 ms; a request is made; the player reports
    // twice before it gets to it (playing on), then carries it out.
    void aRequestHoldsUntilCarriedOut() {
        QFETCH(QString, request);
        QFETCH(bool, playing);
        QFETCH(qint64, position);
        RequestedPlayback view;
        view.report(reported(0, 1200, true));
        quint64 number = 0;
        if (request == QLatin1String("play")) number = view.askPlaying(true);
        if (request == QLatin1String("pause")) number = view.askPlaying(false);
        if (request == QLatin1String("stop")) number = view.askStop();
        if (request == QLatin1String("seek")) number = view.askPosition(2500);
        QVERIFY(!view.settled());
        for (qint64 later : {1300, 1400}) {
            view.report(reported(number - 1, later, request == QLatin1String("play") ? false : true));
            QCOMPARE(view.current().playing, playing);
            QCOMPARE(view.current().position, position < 0 ? later : position);
        }
        // Carried out: the player's own word from now on, even where it
        // differs from what was asked (a player with nothing loaded does
        // not play).
        view.report(reported(number, 40, false));
        QVERIFY(view.settled());
        QCOMPARE(view.current().playing, false);
        QCOMPARE(view.current().position, qint64(40));
    }

    // A new file: the old one's length, sound, end and error are not shown
    // while it loads; the new one's are once it has.
    void aNewSourceShowsNothingOfTheOld() {
        RequestedPlayback view;
        PlaybackStatus old = reported(0, 3000, false, true);
        old.error = QStringLiteral("The old file broke");
        view.report(old);
        QVERIFY(view.current().atEnd);
        const quint64 number = view.askSource();
        view.report(old);
        const PlaybackStatus loading = view.current();
        QCOMPARE(loading.duration, qint64(0));
        QCOMPARE(loading.position, qint64(0));
        QVERIFY(!loading.playing && !loading.atEnd && !loading.hasAudio);
        QCOMPARE(loading.error, QString());
        PlaybackStatus loaded = reported(number, 0, false);
        loaded.duration = 7000;
        view.report(loaded);
        QCOMPARE(view.current().duration, qint64(7000));
        QVERIFY(view.current().hasAudio);
    }

    // Played to the end: asking to play (or to seek) is no longer at the
    // end, so a caller doesn't rewind twice.
    void playingAgainLeavesTheEnd() {
        RequestedPlayback view;
        view.report(reported(0, 3000, false, true));
        QVERIFY(view.current().atEnd);
        const quint64 seek = view.askPosition(0);
        QVERIFY(!view.current().atEnd);
        const quint64 play = view.askPlaying(true);
        view.report(reported(seek, 0, false, false));
        QVERIFY(view.current().playing);
        view.report(reported(play, 10, true));
        QVERIFY(view.current().playing);
        QVERIFY(!view.current().atEnd);
    }

    // Reports reach the main thread newest only, but one older than a
    // report already taken (none should come) is ignored, and the muting
    // holds like the rest.
    void anOlderReportIsIgnored() {
        RequestedPlayback view;
        const quint64 mute = view.askMuted(true);
        QVERIFY(view.current().muted);
        PlaybackStatus muted = reported(mute, 500, true);
        muted.muted = true;
        view.report(muted);
        view.report(reported(mute - 1, 100, false));
        QCOMPARE(view.current().position, qint64(500));
        QVERIFY(view.current().muted);
        QVERIFY(view.current().playing);
    }
};

QTEST_GUILESS_MAIN(TestRequestedPlayback)
#include "tst_requested_playback.moc"
