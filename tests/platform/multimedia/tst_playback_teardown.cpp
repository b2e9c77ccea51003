// Players that go while they play: the vault's preview and the trim window
// drop theirs with their windows, whatever the player is doing. Each player
// here plays a take with sound into the test session's sound server, and is
// destroyed round after round at different moments of its playing: while
// it still opens the file, once its sound and pictures flow, right after a
// seek, right after a change of speed. Nothing may crash or be used after it
// is gone (run under the sanitizers), and no picture may reach the callbacks
// of a player that is gone. Then each owner of a player, the vault's preview
// and the trim window's, is destroyed while it plays, without being hidden
// or paused first.
#include "platform/MultimediaModule.h"
#include "recording/trim/MediaTrimPlayer.h"
#include "testing/FfmpegFixtures.h"
#include "vault-window/VaultVideoPlayer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Everything posted before it has run once it returns.
void drainEvents() {
    bool done = false;
    QMetaObject::invokeMethod(
        qApp, [&done] { done = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(done);
}

}  // namespace

class TestPlaybackTeardown : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_take;

private Q_SLOTS:
    void initTestCase() {
        if (!FfmpegFixtures::available()) QSKIP("ffmpeg is not installed");
        if (!MultimediaModule::factory()) QSKIP("the multimedia plugin is not built here");
        m_take = m_dir.filePath(QStringLiteral("take.mp4"));
        QVERIFY(FfmpegFixtures::makeTake(m_take, QStringLiteral("640x360"), 12));
    }

    void aPlayerDestroyedWhilePlayingLeavesNothingBehind_data() {
        QTest::addColumn<QString>("moment");
        QTest::newRow("opening") << "opening";
        QTest::newRow("playing") << "playing";
        QTest::newRow("just sought") << "seek";
        QTest::newRow("speed just changed") << "rate";
        QTest::newRow("paused") << "paused";
    }

    void aPlayerDestroyedWhilePlayingLeavesNothingBehind() {
        QFETCH(QString, moment);
        MultimediaFactory *media = MultimediaModule::factory();
        QVERIFY(media);
        constexpr int kRounds = 4;
        for (int round = 0; round < kRounds; ++round) {
            auto frames = std::make_shared<int>(0);
            auto gone = std::make_shared<bool>(false);
            auto late = std::make_shared<int>(0);
            std::unique_ptr<MediaPlayback> player = media->createPlayback();
            QVERIFY(player);
            MediaPlayback::Callbacks callbacks;
            callbacks.frameChanged = [frames, gone, late](const QImage &) {
                if (*gone) ++*late;
                ++*frames;
            };
            player->setCallbacks(std::move(callbacks));
            player->setSource(m_take);
            player->play();
            if (moment != QLatin1String("opening")) {
                // Sound and pictures flow: Qt's audio thread writes to the
                // sound server, its video thread hands frames over.
                // A machine busy with other sanitizer runs plays slowly: a
                // generous bound, and what was reached when it is missed.
                QTRY_VERIFY2_WITH_TIMEOUT(player->isPlaying() && player->position() > 400 && *frames >= 3,
                                          qPrintable(QStringLiteral("playing %1, at %2 ms, %3 frames, error \"%4\"")
                                                         .arg(player->isPlaying())
                                                         .arg(player->position())
                                                         .arg(*frames)
                                                         .arg(player->errorText())),
                                          180000);
                QVERIFY2(player->hasAudio(), "the take's sound is not played");
            }
            if (moment == QLatin1String("seek")) player->setPosition(6000 + 500 * round);
            if (moment == QLatin1String("rate")) player->setPlaybackRate(round % 2 ? 2.0 : 0.5);
            if (moment == QLatin1String("paused")) player->pause();
            player.reset();
            *gone = true;
            drainEvents();
            QCOMPARE(*late, 0);
        }
    }

    void anOwnerDestroyedWhilePlaying_data() {
        QTest::addColumn<QString>("owner");
        QTest::newRow("the vault's preview") << "vault";
        QTest::newRow("the trim window's player") << "trim";
    }

    void anOwnerDestroyedWhilePlaying() {
        QFETCH(QString, owner);
        constexpr int kRounds = 3;
        for (int round = 0; round < kRounds; ++round) {
            auto frames = std::make_shared<int>(0);
            std::unique_ptr<QObject> held;
            std::function<qint64()> position;
            if (owner == QLatin1String("vault")) {
                auto player = std::make_unique<VaultVideoPlayer>();
                player->resize(480, 300);
                player->show();
                player->setSource(m_take);
                connect(player.get(), &VaultVideoPlayer::frameShown, this, [frames] { ++*frames; });
                player->play();
                VaultVideoPlayer *shown = player.get();
                position = [shown] { return shown->isPlaying() ? shown->playback()->position() : 0; };
                held = std::move(player);
            } else {
                auto player = std::make_unique<MediaTrimPlayer>(m_take);
                connect(player.get(), &TrimPlayer::frameChanged, this, [frames] { ++*frames; });
                player->play(1.0f);
                MediaTrimPlayer *playing = player.get();
                position = [playing] { return qint64(playing->positionMs()); };
                held = std::move(player);
            }
            QTRY_VERIFY_WITH_TIMEOUT(position() > 400 + 300 * round && *frames >= 3, 180000);
            held.reset();
            drainEvents();
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestPlaybackTeardown)
#include "tst_playback_teardown.moc"
