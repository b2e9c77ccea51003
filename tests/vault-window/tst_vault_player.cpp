// The vault's player on MP4s written by our own recorder's writer (H.264 and
// AAC), playing through Qt Multimedia into the test session's null sound
// sink: it plays, switches files when another capture is shown, and pauses
// when hidden or when the video overlay opens. Qt Multimedia comes with the
// multimedia plugin, loaded at the first video; without it the player says
// why.
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/VaultTestSupport.h"
#include "platform/media/Mp4Writer.h"
#include "platform/media/VideoFrameConverter.h"
#include "platform/MultimediaModule.h"
#include "testing/LogCapture.h"
#include "testing/MainThreadPing.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/ExpandedVideoOverlay.h"
#include "vault-window/PreviewArea.h"
#include "vault-window/VaultDetailController.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultVideoPlayer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// `seconds` of one colour with a tone, as a take is written.
bool writeTake(const QString &path, const QColor &color, double seconds) {
    Mp4WriterSettings settings;
    settings.path = path;
    settings.size = QSize(320, 180);
    settings.fps = 30;
    settings.preset = QStringLiteral("ultrafast");
    MediaWriteError error;
    auto writer = Mp4Writer::open(settings, &error);
    if (!writer) return false;
    VideoFrameConverter converter(settings.size);
    QImage frame(settings.size, QImage::Format_RGB32);
    frame.fill(color);
    int64_t audioAt = 0;
    const int frames = int(seconds * settings.fps);
    for (int i = 0; i < frames; ++i) {
        if (!writer->appendVideo(converter.convert(frame), i)) return false;
        const auto end = int64_t(std::llround(double(i + 1) / settings.fps * 48000));
        std::vector<float> samples(size_t(end - audioAt) * 2);
        for (size_t s = 0; s < samples.size() / 2; ++s)
            samples[s * 2] = samples[s * 2 + 1] = 0.3f * float(std::sin(2 * M_PI * 440 * double(audioAt + s) / 48000));
        if (!writer->appendAudio(samples.data(), int(end - audioAt), audioAt)) return false;
        audioAt = end;
    }
    return writer->finish();
}

bool looksLike(const QImage &frame, const QColor &color) {
    if (frame.isNull()) return false;
    const QColor seen = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return std::abs(seen.red() - color.red()) < 40 && std::abs(seen.green() - color.green()) < 40 &&
           std::abs(seen.blue() - color.blue()) < 40;
}

// What a player shows, for a wait that fails: whether it plays, where, how
// many frames it showed and the colour in the middle of the newest.
QByteArray shown(VaultVideoPlayer *player) {
    const QImage frame = player->currentFrame();
    const QColor middle = frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return QStringLiteral(
               "playing %1, position %2 ms, %3 frames shown, frame %4x%5 with %6 in the middle, error \"%7\"")
        .arg(player->isPlaying())
        .arg(player->playback() ? player->playback()->position() : -1)
        .arg(player->framesShown())
        .arg(frame.width())
        .arg(frame.height())
        .arg(middle.name())
        .arg(player->playback() ? player->playback()->errorText() : QString())
        .toUtf8();
}

CaptureHistoryRecord videoRecord(const QString &path) {
    CaptureHistoryRecord r;
    r.id = QUuid::createUuid();
    r.kind = CaptureHistoryKind::video;
    r.filePath = path;
    return r;
}

}  // namespace

class TestVaultPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_red;
    QString m_blue;

private Q_SLOTS:
    void initTestCase() {
        m_red = m_dir.filePath("red.mp4");
        m_blue = m_dir.filePath("blue.mp4");
        QVERIFY(writeTake(m_red, QColor(220, 40, 40), 3));
        QVERIFY(writeTake(m_blue, QColor(40, 60, 220), 3));
    }

    // The process's first video, as the vault opens it: the main thread
    // answers throughout, and is never caught inside Qt's player or FFmpeg
    // (opening a file there, probing the video hardware and starting the
    // decoder's threads held it for 337-797 ms).
    void playsOurRecording() {
        MainThreadPing ping(10);
        ping.watchStalls(100);
        VaultVideoPlayer player;
        player.resize(480, 320);
        player.show();
        // Nothing of Qt Multimedia until there is a video to play.
        QVERIFY(!MultimediaModule::isLoaded());
        player.setSource(m_red);
        // The first video: the player is made once the media libraries
        // loaded on a worker, not on the main thread inside setSource().
        QVERIFY(!player.playback());
        QTRY_VERIFY_WITH_TIMEOUT(player.playback() || !player.unavailableReason().isEmpty(), 30000);
        QVERIFY2(MultimediaModule::isLoaded(), qPrintable(MultimediaModule::unusableReason()));
        QSignalSpy frames(&player, &VaultVideoPlayer::frameShown);
        player.play();
        // Asked to play, it says so at once (the pause button shows), while
        // the file still opens on the media thread.
        QVERIFY(player.isPlaying());
        QTRY_VERIFY2_WITH_TIMEOUT(player.framesShown() > 10, shown(&player).constData(), 30000);
        QVERIFY(looksLike(player.currentFrame(), QColor(220, 40, 40)));
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->position() > 300, 10000);
        QVERIFY(player.playback()->duration() >= 2900);
        QVERIFY(player.playback()->hasAudio());
        QCOMPARE(player.playback()->errorText(), QString());
        QVERIFY(ping.settle());
        qInfo().noquote() << "longest main-thread lateness opening and playing the first video:"
                          << ping.longestLatenessMs() << "ms";
        if (!ping.stalls().isEmpty()) qInfo().noquote() << ping.stalls();
        for (const char *library : {"libQt6Multimedia", "libffmpegmediaplugin", "libavformat", "libavcodec"})
            QVERIFY2(!ping.stalls().contains(QLatin1String(library)), qPrintable(ping.stalls()));
        // Far above need on a loaded machine: the main thread only paints.
        QVERIFY2(ping.longestLatenessMs() < 1000, qPrintable(ping.stalls()));
    }

    void switchesFilesAndPausesWhenHidden() {
        PreviewArea preview(PreviewArea::Images{});
        preview.resize(640, 420);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        preview.setRecord(videoRecord(m_red));
        VaultVideoPlayer *player = preview.player();
        player->play();
        QTRY_VERIFY2_WITH_TIMEOUT(looksLike(player->currentFrame(), QColor(220, 40, 40)), shown(player).constData(),
                                  30000);
        // Another capture: the new file loads, paused, and plays when asked.
        preview.setRecord(videoRecord(m_blue));
        QCOMPARE(player->source(), m_blue);
        QVERIFY(!player->isPlaying());
        player->play();
        QTRY_VERIFY2_WITH_TIMEOUT(looksLike(player->currentFrame(), QColor(40, 60, 220)), shown(player).constData(),
                                  30000);
        QVERIFY(player->isPlaying());
        // Hidden (the window closed or an overlay covers it): paused.
        preview.hide();
        QTRY_VERIFY(!player->isPlaying());
        const qint64 at = player->playback()->position();
        QTest::qWait(300);
        QVERIFY(player->playback()->position() - at < 100);
        preview.show();
        preview.pausePlayback();
        player->play();
        QTRY_VERIFY(player->isPlaying());
        preview.pausePlayback();
        QVERIFY(!player->isPlaying());
    }

    // In the window: the overlay opens playing from the start and the
    // inline player pauses; closing the overlay stops its playback.
    void overlayTakesOverFromTheInlinePlayer() {
        VaultFixture vault;
        CaptureHistoryRecord take = videoRecord(m_red);
        take.title = QStringLiteral("Red take");
        take.createdAt = QDateTime::currentDateTime();
        take.resolution = QStringLiteral("180p");
        take.fps = 30;
        take.duration = 3;
        QDir().mkpath(vault.root());
        VaultFixture::writeFile(vault.indexPath(), *CaptureHistoryIndex::encode({take}));
        vault.settings->setTextRecognition(false);
        CaptureHistoryManager &history = vault.open();
        CaptureHistoryView view(CaptureHistoryView::Services(history, vault.settings->store()));
        view.resize(1120, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.detailPane()->shownID(), take.id);
        VaultVideoPlayer *inline_ = view.detailPane()->preview()->player();
        QCOMPARE(inline_->source(), m_red);
        inline_->play();
        QTRY_VERIFY2_WITH_TIMEOUT(looksLike(inline_->currentFrame(), QColor(220, 40, 40)), shown(inline_).constData(),
                                  30000);
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        view.grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/vault-detail-video-playing.png"));

        view.detail()->expandVideo(m_red);
        QVERIFY(!inline_->isPlaying());
        ExpandedVideoOverlay *overlay = view.detail()->videoOverlay();
        QVERIFY(overlay);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->player()->isPlaying(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(looksLike(overlay->player()->currentFrame(), QColor(220, 40, 40)),
                                  shown(overlay->player()).constData(), 30000);
        view.grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/vault-detail-video-overlay-playing.png"));
        VaultVideoPlayer *expanded = overlay->player();
        QSignalSpy gone(overlay, &QObject::destroyed);
        QTest::keyClick(overlay, Qt::Key_Escape);
        QVERIFY(!view.detail()->videoOverlay());
        QVERIFY(!expanded->isPlaying());
        QVERIFY(gone.wait(5000));
    }

    // A broken install without the multimedia plugin: the video keeps its
    // poster, says why on it, and play does nothing. Run on its own by
    // tst_vault_player_without_plugin, whose plugin folder is empty.
    void withoutThePluginThePosterSaysWhy() {
        LogCapture log;
        if (MultimediaModule::factory()) QSKIP("the multimedia plugin is installed here");
        // The log says why too, once.
        QVERIFY(log.contains("multimedia plugin refused — media:missing"));
        VaultVideoPlayer player;
        player.resize(480, 320);
        player.show();
        player.setSource(m_red);
        QImage poster(320, 180, QImage::Format_RGB32);
        poster.fill(QColor(40, 60, 220));
        player.setPoster(poster);
        QVERIFY(!player.playback());
        QVERIFY2(player.unavailableReason().contains(QStringLiteral("quibra_multimedia.so is missing")),
                 qPrintable(player.unavailableReason()));
        player.play();
        QVERIFY(!player.isPlaying());
        // The reason is written over the poster: white text on blue.
        const QImage shown = player.grab().toImage();
        int white = 0;
        for (int y = 100; y < 180; ++y)
            for (int x = 0; x < shown.width(); ++x) white += shown.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        QVERIFY(white > 50);
        QVERIFY(looksLike(shown.copy(0, 0, shown.width(), 60), QColor(40, 60, 220)));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVaultPlayer)
#include "tst_vault_player.moc"
