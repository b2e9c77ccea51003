#include "platform/multimedia/QtMediaPlayback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

QtMediaPlayback::QtMediaPlayback()
    : m_player(std::make_unique<QMediaPlayer>()),
      m_audio(std::make_unique<QAudioOutput>()),
      m_sink(std::make_unique<QVideoSink>()) {
    m_player->setAudioOutput(m_audio.get());
    m_player->setVideoSink(m_sink.get());
    // With this object as the context, frames reach the callback on the
    // main thread, whichever thread the sink hands them over on.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid() && m_callbacks.frameChanged) m_callbacks.frameChanged(frame.toImage());
    });
    connect(m_player.get(), &QMediaPlayer::durationChanged, this, &QtMediaPlayback::changed);
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, &QtMediaPlayback::changed);
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, &QtMediaPlayback::changed);
}

QtMediaPlayback::~QtMediaPlayback() {
    m_sink->disconnect(this);
    m_player->disconnect(this);
    m_player->stop();
}

void QtMediaPlayback::changed() {
    if (m_callbacks.stateChanged) m_callbacks.stateChanged();
}

void QtMediaPlayback::setCallbacks(Callbacks callbacks) {
    m_callbacks = std::move(callbacks);
}

void QtMediaPlayback::setSource(const QString &path) {
    m_player->setSource(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
}

void QtMediaPlayback::play() {
    m_player->play();
}

void QtMediaPlayback::pause() {
    m_player->pause();
}

void QtMediaPlayback::stop() {
    m_player->stop();
}

void QtMediaPlayback::setPosition(qint64 ms) {
    m_player->setPosition(ms);
}

void QtMediaPlayback::setPlaybackRate(double rate) {
    m_player->setPlaybackRate(rate);
}

void QtMediaPlayback::setMuted(bool muted) {
    m_audio->setMuted(muted);
    changed();
}

qint64 QtMediaPlayback::position() const {
    return m_player->position();
}

qint64 QtMediaPlayback::duration() const {
    return m_player->duration();
}

bool QtMediaPlayback::isPlaying() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

bool QtMediaPlayback::isMuted() const {
    return m_audio->isMuted();
}

bool QtMediaPlayback::atEnd() const {
    return m_player->mediaStatus() == QMediaPlayer::EndOfMedia;
}

bool QtMediaPlayback::hasAudio() const {
    return m_player->hasAudio();
}

QString QtMediaPlayback::errorText() const {
    return m_player->error() == QMediaPlayer::NoError ? QString() : m_player->errorString();
}
