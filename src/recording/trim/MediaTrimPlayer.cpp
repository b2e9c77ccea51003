#include "recording/trim/MediaTrimPlayer.h"

#include "platform/MultimediaModule.h"
#include "platform/media/VideoFrameGrabber.h"
#include "support/AppLog.h"
#include "support/SerialQueue.h"

#include <QPointer>

#include <optional>

namespace {
// Paused frames are shown in the preview only: a 1080p picture is plenty.
constexpr QSize kPreviewSize(1920, 1080);
}  // namespace

struct MediaTrimPlayer::Grabber {
    std::optional<VideoFrameGrabber> grabber;
    bool failed = false;
};

MediaTrimPlayer::MediaTrimPlayer(const QString &path, QObject *parent)
    : TrimPlayer(parent),
      m_path(path),
      m_grabber(std::make_shared<Grabber>()),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.quibra.trim.preview"))) {
    if (MultimediaFactory *media = MultimediaModule::factory()) {
        m_player = media->createPlayback();
        m_player->setSource(path);
    } else {
        logg(LogArea::recorder, QStringLiteral("trim preview without playback — media:noMultimedia"));
    }
    grabExact(0);
}

MediaTrimPlayer::~MediaTrimPlayer() {
    m_latest->store(-2);
    m_queue.reset();
}

void MediaTrimPlayer::play(float rate) {
    if (!m_player) return;
    m_player->setPlaybackRate(rate);
    m_player->setPosition(m_target);
    m_player->play();
    m_playing = true;
    followFrames(true);
}

void MediaTrimPlayer::pause() {
    if (!m_player) return;
    if (m_playing) m_target = m_player->position();
    m_player->pause();
    m_playing = false;
    followFrames(false);
}

// Paused, the grabber shows each seek's exact frame: the player's frames
// are then not even converted.
void MediaTrimPlayer::followFrames(bool follow) {
    MediaPlayback::Callbacks callbacks;
    if (follow) {
        callbacks.frameChanged = [this](const QImage &frame) {
            if (m_playing) Q_EMIT frameChanged(frame);
        };
    }
    m_player->setCallbacks(std::move(callbacks));
}

void MediaTrimPlayer::setRate(float rate) {
    if (m_player) m_player->setPlaybackRate(rate);
}

// Paused, only the grabber seeks: the player's seek waits on its decoder on
// the main thread, and play() starts it from the target anyway.
void MediaTrimPlayer::seekExact(int64_t ms) {
    m_target = ms;
    if (m_playing) {
        m_player->setPosition(ms);
        return;
    }
    grabExact(ms);
}

int64_t MediaTrimPlayer::positionMs() const {
    return m_playing && m_player ? m_player->position() : m_target;
}

void MediaTrimPlayer::grabExact(int64_t ms) {
    m_latest->store(ms);
    QPointer<MediaTrimPlayer> self(this);
    m_queue->async([self, ms, latest = m_latest, state = m_grabber, path = m_path] {
        if (latest->load() != ms || state->failed) return;
        if (!state->grabber) {
            auto opened = VideoFrameGrabber::open(path);
            if (!opened) {
                state->failed = true;
                return;
            }
            state->grabber.emplace(opened.take());
        }
        VideoFrameGrabber::Request request;
        request.maxSize = kPreviewSize;
        auto frame = state->grabber->frameAt(double(ms) / 1000.0, request);
        if (!frame || latest->load() != ms) return;
        QMetaObject::invokeMethod(
            self,
            [self, image = frame->image] {
                if (!self->m_playing) Q_EMIT self->frameChanged(image);
            },
            Qt::QueuedConnection);
    });
}
