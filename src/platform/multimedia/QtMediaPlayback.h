#pragma once

#include "platform/MultimediaModule.h"
#include "platform/multimedia/RequestedPlayback.h"

#include <memory>

class LatestVideoFrame;
class MediaThreadPlayer;
class PlaybackStatusMailbox;

// MediaPlayback over Qt's player on the media thread (MediaThreadPlayer):
// every request is handed to that thread and returns at once, whatever the
// player does with it (opening a file waits hundreds of milliseconds there);
// what it reports comes back to the main thread, with the requests it has
// not carried out yet laid over it (RequestedPlayback).
class QtMediaPlayback : public MediaPlayback {
public:
    QtMediaPlayback();
    ~QtMediaPlayback() override;

    void setCallbacks(Callbacks callbacks) override;
    void setSource(const QString &path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setPosition(qint64 ms) override;
    void setPlaybackRate(double rate) override;
    void setMuted(bool muted) override;
    qint64 position() const override;
    qint64 duration() const override;
    bool isPlaying() const override;
    bool isMuted() const override;
    bool atEnd() const override;
    bool hasAudio() const override;
    QString errorText() const override;

private:
    // Runs `work` on the player on its thread as request `number`.
    template <typename Work>
    void send(quint64 number, Work work);
    void reported(const PlaybackStatus &status);
    void changed();

    Callbacks m_callbacks;
    RequestedPlayback m_requested;
    std::shared_ptr<LatestVideoFrame> m_frames;
    std::shared_ptr<PlaybackStatusMailbox> m_status;
    std::shared_ptr<MediaThreadPlayer> m_player;
};
