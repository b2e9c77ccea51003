#include "platform/multimedia/MediaThreadPlayer.h"

#include "platform/multimedia/LatestVideoFrame.h"
#include "platform/multimedia/PlaybackStatusMailbox.h"

#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

// Every request the media thread carries out and every change of state the
// player reports, for a playback that does not go as asked. Off by default:
// QT_LOGGING_RULES="quibra.media.player.debug=true". Warnings (a playback
// that had to be asked again to play) are on.
Q_LOGGING_CATEGORY(lcMediaPlayer, "quibra.media.player", QtWarningMsg)

namespace {

// How often a playing player's position is looked at.
constexpr int kProgressSampleMs = 250;

QString describe(const QMediaPlayer &player) {
    return QStringLiteral("state %1 status %2 at %3 ms")
        .arg(int(player.playbackState()))
        .arg(int(player.mediaStatus()))
        .arg(player.position());
}

}  // namespace

MediaThreadPlayer::MediaThreadPlayer(std::shared_ptr<LatestVideoFrame> frames,
                                     std::shared_ptr<PlaybackStatusMailbox> status)
    : m_frames(std::move(frames)), m_status(std::move(status)) {}

MediaThreadPlayer::~MediaThreadPlayer() {
    close();
}

void MediaThreadPlayer::open() {
    m_player = std::make_unique<QMediaPlayer>();
    m_audio = std::make_unique<QAudioOutput>();
    m_sink = std::make_unique<QVideoSink>();
    m_player->setAudioOutput(m_audio.get());
    m_player->setVideoSink(m_sink.get());
    // Frames come on the decoder's picture thread; LatestVideoFrame takes
    // them from there.
    QObject::connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
        [frames = m_frames](const QVideoFrame &frame) { LatestVideoFrame::put(frames, frame); }, Qt::DirectConnection);
    QMediaPlayer *player = m_player.get();
    const auto changed = [this] { publish(); };
    QObject::connect(player, &QMediaPlayer::durationChanged, player, changed);
    QObject::connect(player, &QMediaPlayer::positionChanged, player, changed);
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, player, changed);
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, changed);
    QObject::connect(player, &QMediaPlayer::hasAudioChanged, player, changed);
    QObject::connect(player, &QMediaPlayer::errorChanged, player, changed);
    QObject::connect(m_audio.get(), &QAudioOutput::mutedChanged, player, changed);
    m_clock.start();
    m_progressTimer = std::make_unique<QTimer>();
    m_progressTimer->setInterval(kProgressSampleMs);
    QObject::connect(m_progressTimer.get(), &QTimer::timeout, player, [this] { watchProgress(); });
    // Sampled only while it plays: an idle or paused player costs no wake-ups.
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, player, [this](QMediaPlayer::PlaybackState state) {
        if (m_nudging) return;
        if (state == QMediaPlayer::PlayingState)
            m_progressTimer->start();
        else
            m_progressTimer->stop();
    });
    if (lcMediaPlayer().isDebugEnabled()) {
        const auto said = [this](const char *what) { return [this, what] { trace(what); }; };
        QObject::connect(player, &QMediaPlayer::playbackStateChanged, player, said("state changed"));
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, said("status changed"));
        QObject::connect(player, &QMediaPlayer::errorChanged, player, said("error changed"));
    }
    trace("open");
}

void MediaThreadPlayer::close() {
    if (!m_player) return;
    trace("close");
    m_progressTimer.reset();
    // Our connections only (their context is the sink or the player).
    m_sink->disconnect(m_sink.get());
    m_player->disconnect(m_player.get());
    m_audio->disconnect(m_player.get());
    // Neither stopped nor paused first: Qt's sound output (6.4, PulseAudio)
    // answers the underrun that follows when the sound thread stops writing
    // by asking the server to drain the stream with itself as the reply's
    // receiver, and the reply can come after Qt has deleted it with the
    // sound thread (a crash on the sound server's thread, in its state
    // signal). Torn down while it plays, the sound thread writes until its
    // output is closed, and no drain is asked. Qt's stop would also seek and
    // clear the video sink's frame beside the picture thread.
    // The player goes first, while its sound output and video sink still
    // exist: its own destructor detaches them, which ends the decoder's
    // sound thread, then its picture thread, then the decoder, as Qt tears
    // a player down. The sink going first would end the picture thread
    // while the sound thread still played against their shared clock;
    // players dropped while they played crashed now and then in that order.
    m_player.reset();
    m_sink.reset();
    m_audio.reset();
}

void MediaThreadPlayer::setSource(const QString &path) {
    m_player->setSource(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    trace("setSource");
}

void MediaThreadPlayer::play() {
    m_player->play();
    trace("play");
}

void MediaThreadPlayer::pause() {
    m_player->pause();
    trace("pause");
}

void MediaThreadPlayer::stop() {
    m_player->stop();
    trace("stop");
}

void MediaThreadPlayer::setPosition(qint64 ms) {
    m_player->setPosition(ms);
    trace("setPosition");
}

void MediaThreadPlayer::setPlaybackRate(double rate) {
    m_player->setPlaybackRate(rate);
    trace("setPlaybackRate");
}

void MediaThreadPlayer::setMuted(bool muted) {
    m_audio->setMuted(muted);
}

void MediaThreadPlayer::carriedOut(quint64 number) {
    m_handled = number;
    m_watch.restart();
    publish();
}

void MediaThreadPlayer::nudge() {
    if (!m_player || m_player->playbackState() != QMediaPlayer::PlayingState) return;
    const QScopedValueRollback quiet(m_nudging, true);
    // Pausing wakes the player's file reader (it reads ahead while paused);
    // playing goes on from the paused clock, at the same position.
    m_player->pause();
    m_player->play();
}

void MediaThreadPlayer::watchProgress() {
    if (!m_player) return;
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    switch (m_watch.sample(m_clock.elapsed(), playing, m_player->position())) {
        case StalledPlaybackWatch::Step::wait:
            return;
        case StalledPlaybackWatch::Step::nudge:
            qCWarning(lcMediaPlayer, "playback stalled at %lld ms for %lld ms: asked again to play there",
                      qint64(m_player->position()), qint64(StalledPlaybackWatch::kPatienceMs));
            nudge();
            publish();
            return;
        case StalledPlaybackWatch::Step::giveUp:
            qCWarning(lcMediaPlayer, "playback still stalled at %lld ms after %d nudges: left as it is",
                      qint64(m_player->position()), StalledPlaybackWatch::kMostNudges);
            return;
    }
}

void MediaThreadPlayer::trace(const char *what) const {
    if (!lcMediaPlayer().isDebugEnabled() || !m_player) return;
    qCDebug(lcMediaPlayer).noquote() << static_cast<const void *>(this) << what << describe(*m_player);
}

void MediaThreadPlayer::publish() {
    // Between a nudge's pause and play: the main thread sees neither.
    if (!m_player || m_nudging) return;
    PlaybackStatus status;
    status.position = m_player->position();
    status.duration = m_player->duration();
    status.playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    status.muted = m_audio->isMuted();
    status.atEnd = m_player->mediaStatus() == QMediaPlayer::EndOfMedia;
    status.hasAudio = m_player->hasAudio();
    if (m_player->error() != QMediaPlayer::NoError) status.error = m_player->errorString();
    status.handled = m_handled;
    PlaybackStatusMailbox::post(m_status, status);
}
