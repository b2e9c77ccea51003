#include "platform/multimedia/MediaThreadPlayer.h"

#include "platform/multimedia/LatestVideoFrame.h"
#include "platform/multimedia/PlaybackStatusMailbox.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>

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
}

void MediaThreadPlayer::close() {
    if (!m_player) return;
    // Our connections only (their context is the sink or the player).
    m_sink->disconnect(m_sink.get());
    m_player->disconnect(m_player.get());
    m_audio->disconnect(m_player.get());
    m_player->stop();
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
}

void MediaThreadPlayer::play() {
    m_player->play();
}

void MediaThreadPlayer::pause() {
    m_player->pause();
}

void MediaThreadPlayer::stop() {
    m_player->stop();
}

void MediaThreadPlayer::setPosition(qint64 ms) {
    m_player->setPosition(ms);
}

void MediaThreadPlayer::setPlaybackRate(double rate) {
    m_player->setPlaybackRate(rate);
}

void MediaThreadPlayer::setMuted(bool muted) {
    m_audio->setMuted(muted);
}

void MediaThreadPlayer::carriedOut(quint64 number) {
    m_handled = number;
    publish();
}

void MediaThreadPlayer::publish() {
    if (!m_player) return;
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
