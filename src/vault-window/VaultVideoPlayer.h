#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class MediaPlayback;
class QLabel;
class QSlider;
class VaultRoundButton;

// A video player of the vault window: Qt Multimedia (on its FFmpeg
// backend, which plays our H.264 and AAC recordings, through the multimedia
// plugin) hands over frames that are painted here, letter-boxed on black in
// a rounded frame, with our own controls: play or pause, a position slider
// with the times, and mute. The inline preview swaps the file with
// setSource() when another capture is shown; both players pause when they
// are hidden. Without the plugin the poster stays, with a line saying why.
class VaultVideoPlayer : public QWidget {
    Q_OBJECT
public:
    explicit VaultVideoPlayer(QWidget *parent = nullptr);
    ~VaultVideoPlayer() override;

    // Loads `path` (a local file), paused at its start; the same path again
    // keeps the player as it is. The first video waits for the media
    // libraries, which load on a worker meanwhile (play() doesn't wait).
    void setSource(const QString &path);
    QString source() const { return m_path; }
    // The picture shown until the first frame arrives.
    void setPoster(const QImage &poster);
    void setExpandVisible(bool visible);

    void play();
    void pause();
    bool isPlaying() const;
    // Null until the first video is loaded, and without the multimedia
    // plugin.
    MediaPlayback *playback() const { return m_player.get(); }
    // Why videos can't play here; empty while they can.
    QString unavailableReason() const { return m_unavailable; }
    // The newest frame painted (tests).
    const QImage &currentFrame() const { return m_frame; }
    int framesShown() const { return m_framesShown; }

Q_SIGNALS:
    void expandRequested(const QString &path);
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ensurePlayer();
    // Makes the player if needed and gives it m_path unless it has it.
    void loadSource();
    void frameArrived(const QImage &frame);
    void updateControls();
    QRectF videoRect() const;

    QString m_path;
    // What the player was last given.
    QString m_loadedPath;
    QImage m_frame;
    QImage m_poster;
    int m_framesShown = 0;
    bool m_seeking = false;
    QString m_unavailable;
    std::unique_ptr<MediaPlayback> m_player;
    QWidget *m_bar;
    VaultRoundButton *m_playButton;
    VaultRoundButton *m_muteButton;
    VaultRoundButton *m_expand;
    QSlider *m_slider;
    QLabel *m_time;
};
