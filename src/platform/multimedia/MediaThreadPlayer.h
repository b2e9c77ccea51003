#pragma once

#include "platform/multimedia/RequestedPlayback.h"
#include "platform/multimedia/StalledPlaybackWatch.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class LatestVideoFrame;
class PlaybackStatusMailbox;
class QAudioOutput;
class QMediaPlayer;
class QTimer;
class QVideoSink;

// Qt's player with its sound on the default output and its pictures through
// a video sink, made, driven and torn down on the media thread (every call
// here is made there; see MediaThread). Its frames go to `frames`, its
// state (after each change Qt signals, and after each request carried out)
// to `status`. While it plays, a StalledPlaybackWatch looks at its position
// four times a second and asks it again to play where it stands when it
// has not got going.
class MediaThreadPlayer {
public:
    MediaThreadPlayer(std::shared_ptr<LatestVideoFrame> frames, std::shared_ptr<PlaybackStatusMailbox> status);
    ~MediaThreadPlayer();

    void open();
    void close();

    void setSource(const QString &path);
    void play();
    void pause();
    void stop();
    void setPosition(qint64 ms);
    void setPlaybackRate(double rate);
    void setMuted(bool muted);
    // Request `number` is carried out: says so, with the state it left.
    void carriedOut(quint64 number);
    // Asks Qt's player again to play where it stands (a pause and a play),
    // without a report in between: to the main thread it plays on.
    void nudge();

private:
    void publish();
    void watchProgress();
    // One line of the player's trace (see lcMediaPlayer).
    void trace(const char *what) const;

    std::shared_ptr<LatestVideoFrame> m_frames;
    std::shared_ptr<PlaybackStatusMailbox> m_status;
    quint64 m_handled = 0;
    bool m_nudging = false;
    StalledPlaybackWatch m_watch;
    QElapsedTimer m_clock;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
    std::unique_ptr<QVideoSink> m_sink;
    // Runs while the player plays (see watchProgress).
    std::unique_ptr<QTimer> m_progressTimer;
};
