#pragma once

#include "recording/trim/TrimPlayer.h"

#include <QString>

#include <atomic>
#include <memory>

class MediaPlayback;

// The preview over Qt Multimedia (FFmpeg backend, through the multimedia
// plugin) for playing with sound, and over our own frame grabber for seeks
// while paused: the player shows nothing new after a paused seek and lands
// on a nearby frame, while the grabber decodes exactly the frame shown at
// the asked time. Without the plugin, paused seeks still show their frames
// and playing does nothing.
class MediaTrimPlayer : public TrimPlayer {
    Q_OBJECT
public:
    explicit MediaTrimPlayer(const QString &path, QObject *parent = nullptr);
    ~MediaTrimPlayer() override;

    void play(float rate) override;
    void pause() override;
    void setRate(float rate) override;
    void seekExact(int64_t ms) override;
    int64_t positionMs() const override;

private:
    void ensurePlayer();
    void grabExact(int64_t ms);
    void followFrames(bool follow);

    QString m_path;
    std::unique_ptr<MediaPlayback> m_player;  // null without the multimedia plugin, or until it is loaded
    bool m_playerTried = false;
    bool m_playing = false;
    int64_t m_target = 0;
    struct Grabber;
    std::shared_ptr<Grabber> m_grabber;
};
