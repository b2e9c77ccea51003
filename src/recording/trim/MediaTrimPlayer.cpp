#include "recording/trim/MediaTrimPlayer.h"

#include "platform/MultimediaModule.h"
#include "platform/media/VideoFrameGrabber.h"
#include "support/AppLog.h"
#include "support/ResultGuard.h"
#include "support/WorkerPool.h"

#include <QThreadPool>

#include <mutex>
#include <optional>

namespace {
// Paused frames are shown in the preview only: a 1080p picture is plenty.
constexpr QSize kPreviewSize(1920, 1080);
}  // namespace

// The paused preview's frames, decoded on a pool thread by one job at a
// time. The job serves the newest seek, then any newer one that came
// meanwhile, and ends. It holds all it uses, so the player goes without
// waiting for a decode: its results then go nowhere.
struct MediaTrimPlayer::Grabber {
    Grabber(QString file, MediaTrimPlayer *owner) : path(std::move(file)), player(owner), results(owner) {}

    const QString path;
    // Used only by the calls `results` delivers, while the player lives.
    MediaTrimPlayer *const player;
    ResultGuard results;
    // The newest seek; -1 none, -2 the player is gone.
    std::atomic<int64_t> latest{-1};
    // Counts the seeks asked for, so a seek to the place just served (the
    // start again) is served again rather than taken as done.
    std::atomic<uint64_t> asked{0};
    std::mutex mutex;
    bool running = false;  // a job decodes; guarded by `mutex`
    // Used by the running job only.
    std::optional<VideoFrameGrabber> grabber;
    bool failed = false;

    // Main thread: asks for the frame at `ms`.
    static void ask(const std::shared_ptr<Grabber> &state, int64_t ms);
    // The job: serves seeks until the newest one has been served.
    void serve();
    std::optional<QImage> frameAt(int64_t ms);
};

void MediaTrimPlayer::Grabber::ask(const std::shared_ptr<Grabber> &state, int64_t ms) {
    state->latest.store(ms);
    state->asked.fetch_add(1);
    {
        const std::lock_guard lock(state->mutex);
        if (state->running) return;  // the running job takes it next
        state->running = true;
    }
    WorkerPool::start([state] { state->serve(); });
}

void MediaTrimPlayer::Grabber::serve() {
    for (;;) {
        const uint64_t serving = asked.load();
        const int64_t ms = latest.load();
        if (ms >= 0) {
            std::optional<QImage> image = frameAt(ms);
            if (image && asked.load() == serving) {
                results.post([owner = player, image = *image] {
                    if (!owner->m_playing) Q_EMIT owner->frameChanged(image);
                });
            }
        }
        const std::lock_guard lock(mutex);
        if (asked.load() == serving || latest.load() < 0) {
            running = false;
            return;
        }
    }
}

std::optional<QImage> MediaTrimPlayer::Grabber::frameAt(int64_t ms) {
    if (failed) return std::nullopt;
    if (!grabber) {
        auto opened = VideoFrameGrabber::open(path);
        if (!opened) {
            failed = true;
            return std::nullopt;
        }
        grabber.emplace(opened.take());
    }
    VideoFrameGrabber::Request request;
    request.maxSize = kPreviewSize;
    auto frame = grabber->frameAt(double(ms) / 1000.0, request);
    if (!frame) return std::nullopt;
    return frame->image;
}

MediaTrimPlayer::MediaTrimPlayer(const QString &path, QObject *parent)
    : TrimPlayer(parent), m_path(path), m_grabber(std::make_shared<Grabber>(path, this)) {
    // Paused, the preview needs no player (the grabber shows each frame):
    // where the media libraries are not loaded yet (no recording started
    // them), they load on a worker and the player is made once they are in,
    // or at once when asked to play.
    if (MultimediaModule::isWarm())
        ensurePlayer();
    else
        MultimediaModule::whenWarm(this, [this] { ensurePlayer(); });
    grabExact(0);
}

void MediaTrimPlayer::ensurePlayer() {
    if (m_player || m_playerTried) return;
    m_playerTried = true;
    if (MultimediaFactory *media = MultimediaModule::factory()) {
        m_player = media->createPlayback();
        m_player->setSource(m_path);
    } else {
        logg(LogArea::recorder, QStringLiteral("trim preview without playback — media:noMultimedia"));
    }
}

MediaTrimPlayer::~MediaTrimPlayer() {
    m_grabber->latest.store(-2);
    m_grabber->results.close();
}

void MediaTrimPlayer::play(float rate) {
    ensurePlayer();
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

// Paused, only the grabber seeks: the player would land on a nearby frame
// (and each seek keeps its decoder busy), and play() starts it from the
// target anyway.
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
    Grabber::ask(m_grabber, ms);
}
