#pragma once

#include "platform/MultimediaModule.h"

#include <QObject>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

// MediaPlayback over QMediaPlayer, with its sound on the default output and
// its pictures through a video sink.
class QtMediaPlayback : public QObject, public MediaPlayback {
    Q_OBJECT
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
    struct LatestFrame;
    void changed();

    Callbacks m_callbacks;
    std::shared_ptr<LatestFrame> m_latest;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
    std::unique_ptr<QVideoSink> m_sink;
};
