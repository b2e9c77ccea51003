// A player on the media thread that is asked again to play where it stands
// (what the stall watch does to a player that did not get going) plays on
// from there with its pictures, and the main thread never sees it pause.
// Qt's FFmpeg player plays a take with sound into the test session's sound
// server.
#include "platform/MultimediaModule.h"
#include "platform/multimedia/LatestVideoFrame.h"
#include "platform/multimedia/MediaThread.h"
#include "platform/multimedia/MediaThreadPlayer.h"
#include "platform/multimedia/PlaybackStatusMailbox.h"
#include "testing/FfmpegFixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

class TestMediaThreadPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_take;

private Q_SLOTS:
    void initTestCase() {
        if (!FfmpegFixtures::available()) QSKIP("ffmpeg is not installed");
        MultimediaModule::preferFfmpegBackend();
        m_take = m_dir.filePath(QStringLiteral("take.mp4"));
        QVERIFY(FfmpegFixtures::makeTake(m_take, QStringLiteral("320x180"), 20));
    }

    void aNudgedPlaybackPlaysOnFromWhereItStands() {
        auto frames = std::make_shared<LatestVideoFrame>();
        auto status = std::make_shared<PlaybackStatusMailbox>();
        std::vector<PlaybackStatus> reports;
        status->setReceiver([&reports](const PlaybackStatus &report) { reports.push_back(report); });
        int shown = 0;
        LatestVideoFrame::setShow(frames, [&shown](const QImage &) { ++shown; });
        auto player = std::make_shared<MediaThreadPlayer>(frames, status);
        MediaThread::post([player, take = m_take] {
            player->open();
            player->setSource(take);
            player->play();
            player->carriedOut(1);
        });
        const auto last = [&reports] { return reports.empty() ? PlaybackStatus() : reports.back(); };
        // A machine busy with other sanitizer runs plays slowly: a generous
        // bound, and what was reached when it is missed.
        QTRY_VERIFY2_WITH_TIMEOUT(last().playing && last().position > 1000 && shown >= 3,
                                  qPrintable(QStringLiteral("playing %1, at %2 ms, %3 pictures")
                                                 .arg(last().playing)
                                                 .arg(last().position)
                                                 .arg(shown)),
                                  180000);
        const qint64 before = last().position;
        const int shownBefore = shown;
        reports.clear();
        MediaThread::post([player] { player->nudge(); });
        QTRY_VERIFY2_WITH_TIMEOUT(last().position > before + 1500 && shown >= shownBefore + 10,
                                  qPrintable(QStringLiteral("from %1 ms: at %2 ms, %3 more pictures")
                                                 .arg(before)
                                                 .arg(last().position)
                                                 .arg(shown - shownBefore)),
                                  180000);
        // On from where it stood: neither a report of a pause nor a step
        // back to the start.
        for (const PlaybackStatus &report : reports) {
            QVERIFY2(report.playing, qPrintable(QStringLiteral("reported paused at %1 ms").arg(report.position)));
            QVERIFY2(report.position >= before - 250,
                     qPrintable(QStringLiteral("went back from %1 to %2 ms").arg(before).arg(report.position)));
        }
        LatestVideoFrame::setShow(frames, nullptr);
        status->setReceiver(nullptr);
        bool closed = false;
        MediaThread::post([player, &closed] {
            player->close();
            closed = true;
        });
        QTRY_VERIFY(closed);
    }
};

QTEST_MAIN(TestMediaThreadPlayer)
#include "tst_media_thread_player.moc"
