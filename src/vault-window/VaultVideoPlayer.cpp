/*
 * Plays one video at a time by painting the frames that a playback object delivers, and draws a
 * poster until the first one arrives. setSource() records the path, and loadSource() hands it to
 * the player, either at once or when the media libraries have loaded; play() forces that step if
 * there is no player yet. m_path is what should be shown and m_loadedPath what the player has, so
 * loading the same path twice does nothing. The player reports back through two callbacks: frames
 * go to frameArrived(), other changes to updateControls(), which reads the state from the player
 * anew each time.
 */
#include "vault-window/VaultVideoPlayer.h"

#include "platform/MultimediaModule.h"
#include "support/AppLog.h"
#include "support/DurationText.h"
#include "ui/PaintKit.h"
#include "vault-window/VaultPaint.h"
#include "vault-window/VaultRoundButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <algorithm>
#include <climits>

namespace {

// Shared by the bar's geometry, videoRect() and the dark strip in paintEvent(), which have to
// agree.
constexpr int kBarHeight = 34;

QString clock(qint64 ms) {
    return DurationText::clock(double(ms) / 1000.0);
}

}  // namespace

VaultVideoPlayer::VaultVideoPlayer(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(160, 120);

    m_bar = new QWidget(this);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(8, 0, 10, 0);
    row->setSpacing(8);
    m_playButton = new VaultRoundButton(QStringLiteral("play.fill"), 24, 12, 0, m_bar);
    m_playButton->setToolTip(QStringLiteral("Play"));
    row->addWidget(m_playButton);
    m_slider = new QSlider(Qt::Horizontal, m_bar);
    m_slider->setRange(0, 0);
    // Dragging the slider must not take the focus from the player, or the space key would stop
    // toggling playback.
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal{height:4px;background:rgba(255,255,255,60);border-radius:2px;}"
                       "QSlider::sub-page:horizontal{background:rgba(255,255,255,220);border-radius:2px;}"
                       "QSlider::handle:horizontal{width:12px;margin:-4px 0;border-radius:6px;background:white;}"));
    row->addWidget(m_slider, 1);
    m_time = new QLabel(m_bar);
    m_time->setFont(PaintKit::pixelFont(11, QFont::Medium));
    m_time->setStyleSheet(QStringLiteral("color: rgba(255,255,255,220);"));
    row->addWidget(m_time);
    m_muteButton = new VaultRoundButton(QStringLiteral("speaker.wave.2.fill"), 24, 13, 0, m_bar);
    m_muteButton->setToolTip(QStringLiteral("Mute"));
    row->addWidget(m_muteButton);

    m_expand = new VaultRoundButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), 30, 12, 0.5, this);
    m_expand->setToolTip(QStringLiteral("Expand video"));
    m_expand->hide();

    connect(m_playButton, &QAbstractButton::clicked, this, [this] { isPlaying() ? pause() : play(); });
    connect(m_muteButton, &QAbstractButton::clicked, this, [this] {
        // The muted state lives in the player, so one is needed before it can be switched. Without
        // the plugin there is still none, and the button keeps its symbol.
        ensurePlayer();
        if (m_player) m_player->setMuted(!m_player->isMuted());
        updateControls();
    });
    connect(m_expand, &QAbstractButton::clicked, this, [this] {
        if (!m_path.isEmpty()) Q_EMIT expandRequested(m_path);
    });
    // While the handle is held, updateControls() leaves the slider's value alone; otherwise each
    // report from the player would pull the handle away from the pointer.
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_seeking = true; });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_seeking = false;
        if (m_player) m_player->setPosition(m_slider->value());
    });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        if (!m_player) return;
        // Seeks during the drag, not only at its end, so the picture follows the handle. Slider
        // values are milliseconds, as the player's positions are.
        m_player->setPosition(value);
        m_time->setText(clock(value) + QStringLiteral(" / ") + clock(m_player->duration()));
    });
    updateControls();
}

// The playback goes with the window as it stands, not stopped first: a
// sound output stopped just before it is torn down can be called back by
// the sound server after it is gone (see MediaThreadPlayer::close).
VaultVideoPlayer::~VaultVideoPlayer() = default;

// The media objects are made when the first video is loaded: making one
// loads the multimedia plugin, Qt Multimedia and FFmpeg, which a vault
// window showing only pictures never needs.
void VaultVideoPlayer::ensurePlayer() {
    // A recorded reason ends the matter: once the plugin has proved unusable, later calls return
    // here without trying or logging again.
    if (m_player || !m_unavailable.isEmpty()) return;
    MultimediaFactory *media = MultimediaModule::factory();
    if (!media) {
        m_unavailable = MultimediaModule::unusableReason();
        logg(LogArea::app, QStringLiteral("video player unavailable — media:noMultimedia"));
        return;
    }
    m_player = media->createPlayback();
    m_player->setCallbacks({[this](const QImage &frame) { frameArrived(frame); }, [this] { updateControls(); }});
}

void VaultVideoPlayer::setSource(const QString &path) {
    if (path == m_path) return;
    m_path = path;
    m_frame = QImage();
    // The old poster goes with the old frame, so setPoster() has to be called after setSource(); a
    // poster set before it would be lost.
    m_poster = QImage();
    // An empty path without a player needs no media libraries at all. Once a player exists, an
    // empty path goes through loadSource() like any other and so replaces the old video.
    if (!m_player && (path.isEmpty() || !MultimediaModule::isWarm())) {
        // The first video: the media libraries load on a worker while the
        // poster shows, and the player is made once they are in (or at
        // once when asked to play).
        if (!path.isEmpty()) {
            // The path is read when the callback runs, not captured: if the source changed several
            // times meanwhile, only the latest is loaded, and a cleared source loads nothing.
            MultimediaModule::whenWarm(this, [this] {
                if (!m_path.isEmpty()) loadSource();
            });
        }
        updateControls();
        update();
        return;
    }
    loadSource();
}

void VaultVideoPlayer::loadSource() {
    ensurePlayer();
    // If play() loaded the video before the libraries' callback came, the paths are equal here and
    // the running playback is not stopped.
    if (m_player && m_loadedPath != m_path) {
        m_player->stop();
        m_player->setSource(m_path);
        m_loadedPath = m_path;
    }
    updateControls();
    update();
}

void VaultVideoPlayer::setPoster(const QImage &poster) {
    m_poster = poster;
    if (m_frame.isNull()) update();
}

void VaultVideoPlayer::setExpandVisible(bool visible) {
    m_expand->setVisible(visible);
}

void VaultVideoPlayer::play() {
    if (m_path.isEmpty()) return;
    // Makes the player right away instead of waiting for the worker. If that fails, the reason is
    // painted and the call ends below.
    if (!m_player) loadSource();
    if (!m_player) return;
    // At the end of the video, play starts over from the beginning.
    if (m_player->atEnd()) m_player->setPosition(0);
    m_player->play();
}

void VaultVideoPlayer::pause() {
    if (m_player && m_player->isPlaying()) m_player->pause();
}

bool VaultVideoPlayer::isPlaying() const {
    return m_player && m_player->isPlaying();
}

void VaultVideoPlayer::frameArrived(const QImage &frame) {
    m_frame = frame;
    ++m_framesShown;
    // Only the picture area is repainted, not the bar. The repaint is merely scheduled, so
    // frameShown() goes out before the frame is on screen.
    update(videoRect().toAlignedRect());
    Q_EMIT frameShown();
}

void VaultVideoPlayer::updateControls() {
    const bool playing = isPlaying();
    m_playButton->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_playButton->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    const bool muted = m_player && m_player->isMuted();
    m_muteButton->setSymbol(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"));
    m_muteButton->setToolTip(muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    const qint64 duration = m_player ? m_player->duration() : 0;
    const qint64 position = m_player ? m_player->position() : 0;
    // The slider holds an int, so longer times are capped at INT_MAX milliseconds, about 24 days.
    // Without a player the range is 0 to 0.
    m_slider->setRange(0, int(std::clamp<qint64>(duration, 0, INT_MAX)));
    if (!m_seeking) {
        // Keeps a position reported by the player from being announced by the slider as a change
        // of value.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(int(std::clamp<qint64>(position, 0, INT_MAX)));
    }
    m_time->setText(clock(position) + QStringLiteral(" / ") + clock(duration));
}

QRectF VaultVideoPlayer::videoRect() const {
    return QRectF(0, 0, width(), height() - kBarHeight);
}

void VaultVideoPlayer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The bar and the expand button are in no layout of this widget, so both are placed by hand.
    // The button sits 16 pixels from the top and right edges: 30 wide in a player 400 wide, it
    // starts at x 354.
    m_bar->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    m_expand->move(width() - m_expand->width() - 20 + 4, 20 - 4);
}

void VaultVideoPlayer::hideEvent(QHideEvent *event) {
    // Hidden (the window closed, an overlay covers it, another capture
    // shows): nothing should keep playing unseen.
    pause();
    QWidget::hideEvent(event);
}

void VaultVideoPlayer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 10, 10);
    // Everything painted below, the picture included, is cut to the rounded corners.
    painter.setClipPath(frame);
    painter.fillRect(rect(), Qt::black);
    const QImage &picture = m_frame.isNull() ? m_poster : m_frame;
    if (!picture.isNull()) {
        const QRectF area = videoRect();
        // Fits the picture into the area above the bar, enlarging small ones too. In a 400 by 300
        // player that area is 400 by 266, so a 1920 by 1080 frame is drawn at 400 by 225, starting
        // at y 20.5.
        QSizeF shown = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - shown.width() / 2, area.center().y() - shown.height() / 2,
                            shown.width(), shown.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    }
    // Drawn over the poster, and only while a source is set.
    if (!m_unavailable.isEmpty() && !m_path.isEmpty()) {
        painter.setPen(QColor(255, 255, 255, 230));
        painter.setFont(PaintKit::pixelFont(12, QFont::Medium));
        painter.drawText(videoRect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_unavailable);
    }
    painter.fillRect(QRectF(0, height() - kBarHeight, width(), kBarHeight), QColor(0, 0, 0, 150));
}

void VaultVideoPlayer::mousePressEvent(QMouseEvent *event) {
    // A press on the bar beside its controls does not toggle playback, since videoRect() ends
    // above the bar.
    if (videoRect().contains(event->position())) isPlaying() ? pause() : play();
    QWidget::mousePressEvent(event);
}

void VaultVideoPlayer::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space) {
        isPlaying() ? pause() : play();
        // Space is used up here; other keys go on to the base class, which lets the parent handle
        // them.
        return;
    }
    QWidget::keyPressEvent(event);
}
