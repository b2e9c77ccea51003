#include "platform/multimedia/QtMediaPlayback.h"

#include "platform/multimedia/LatestVideoFrame.h"
#include "platform/multimedia/MediaThread.h"
#include "platform/multimedia/MediaThreadPlayer.h"
#include "platform/multimedia/PlaybackStatusMailbox.h"

QtMediaPlayback::QtMediaPlayback()
    : m_frames(std::make_shared<LatestVideoFrame>()),
      m_status(std::make_shared<PlaybackStatusMailbox>()),
      m_player(std::make_shared<MediaThreadPlayer>(m_frames, m_status)) {
    m_status->setReceiver([this](const PlaybackStatus &status) { reported(status); });
    MediaThread::post([player = m_player] { player->open(); });
}

// Nothing waits here for the player: its teardown is the last job this
// playback gives the media thread, which holds all the job uses. Pictures
// and reports still on their way find no one to give them to.
QtMediaPlayback::~QtMediaPlayback() {
    LatestVideoFrame::setShow(m_frames, nullptr);
    m_status->setReceiver(nullptr);
    MediaThread::post([player = std::move(m_player)] { player->close(); });
}

template <typename Work>
void QtMediaPlayback::send(quint64 number, Work work) {
    MediaThread::post([player = m_player, number, work = std::move(work)] {
        work(*player);
        player->carriedOut(number);
    });
}

void QtMediaPlayback::reported(const PlaybackStatus &status) {
    m_requested.report(status);
    changed();
}

void QtMediaPlayback::changed() {
    if (m_callbacks.stateChanged) m_callbacks.stateChanged();
}

void QtMediaPlayback::setCallbacks(Callbacks callbacks) {
    m_callbacks = std::move(callbacks);
    std::function<void(const QImage &)> show;
    if (m_callbacks.frameChanged) {
        show = [this](const QImage &frame) {
            if (!frame.isNull() && m_callbacks.frameChanged) m_callbacks.frameChanged(frame);
        };
    }
    LatestVideoFrame::setShow(m_frames, std::move(show));
}

void QtMediaPlayback::setSource(const QString &path) {
    send(m_requested.askSource(), [path](MediaThreadPlayer &player) { player.setSource(path); });
    changed();
}

void QtMediaPlayback::play() {
    send(m_requested.askPlaying(true), [](MediaThreadPlayer &player) { player.play(); });
    changed();
}

void QtMediaPlayback::pause() {
    send(m_requested.askPlaying(false), [](MediaThreadPlayer &player) { player.pause(); });
    changed();
}

void QtMediaPlayback::stop() {
    send(m_requested.askStop(), [](MediaThreadPlayer &player) { player.stop(); });
    changed();
}

void QtMediaPlayback::setPosition(qint64 ms) {
    send(m_requested.askPosition(ms), [ms](MediaThreadPlayer &player) { player.setPosition(ms); });
    changed();
}

void QtMediaPlayback::setPlaybackRate(double rate) {
    send(m_requested.ask(), [rate](MediaThreadPlayer &player) { player.setPlaybackRate(rate); });
}

void QtMediaPlayback::setMuted(bool muted) {
    send(m_requested.askMuted(muted), [muted](MediaThreadPlayer &player) { player.setMuted(muted); });
    changed();
}

qint64 QtMediaPlayback::position() const {
    return m_requested.current().position;
}

qint64 QtMediaPlayback::duration() const {
    return m_requested.current().duration;
}

bool QtMediaPlayback::isPlaying() const {
    return m_requested.current().playing;
}

bool QtMediaPlayback::isMuted() const {
    return m_requested.current().muted;
}

bool QtMediaPlayback::atEnd() const {
    return m_requested.current().atEnd;
}

bool QtMediaPlayback::hasAudio() const {
    return m_requested.current().hasAudio;
}

QString QtMediaPlayback::errorText() const {
    return m_requested.current().error;
}
