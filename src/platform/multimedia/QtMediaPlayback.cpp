#include "platform/multimedia/QtMediaPlayback.h"

#include "platform/multimedia/VideoFrameImage.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QImage>
#include <QMediaPlayer>
#include <QThreadPool>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <mutex>
#include <optional>

namespace {

// The conversions' own pool, not Qt's global one: Qt's raster engine splits
// a large paint on the main thread over the global pool and waits for the
// pieces, which would queue behind frames being converted (the application's
// WorkerPool, which this plugin does not link, for the same reason).
QThreadPool *conversions() {
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setExpiryTimeout(10000);
        qAddPostRoutine([] { conversions()->waitForDone(); });
        return made;
    }();
    return pool;
}

}  // namespace

// The newest frame the decoder handed over, turned into a picture on a
// worker and shown on the main thread. Frames go one at a time: a frame that
// comes while another is being converted replaces the one waiting, and a
// picture that comes while another waits for the main thread replaces it.
// Queued one event per frame, they would pile up while the main thread is
// busy (each holding a decoded picture: a 60 s 1080p take's preview grew past
// 900 MiB on a loaded machine); the picture shown is the newest either way.
// The conversion stays off the main thread: Qt's own (QVideoFrame::toImage)
// draws through OpenGL, which on a machine without a graphics card loads the
// software renderer on first use and runs it for every frame.
struct QtMediaPlayback::LatestFrame {
    std::mutex mutex;
    std::optional<QVideoFrame> frame;  // waiting for the worker
    bool converting = false;
    std::optional<QImage> picture;           // waiting for the main thread
    std::optional<QVideoFrame> unconverted;  // a format left to Qt's conversion
    bool posted = false;
    // Whether anyone shows the frames: none are converted otherwise.
    std::atomic_bool wanted{false};
    std::function<void(const QImage &)> show;  // main thread only; cleared when the player goes

    // On the thread the sink hands frames over on.
    static void put(const std::shared_ptr<LatestFrame> &latest, const QVideoFrame &frame) {
        if (!latest->wanted.load() || !frame.isValid()) return;
        {
            std::lock_guard lock(latest->mutex);
            latest->frame = frame;
            if (latest->converting) return;
            latest->converting = true;
        }
        conversions()->start([latest] { latest->convertWaiting(latest); });
    }

    // On a worker: converts until no frame waits.
    void convertWaiting(const std::shared_ptr<LatestFrame> &self) {
        for (;;) {
            std::optional<QVideoFrame> next;
            {
                std::lock_guard lock(mutex);
                next.swap(frame);
                if (!next) {
                    converting = false;
                    return;
                }
            }
            QImage image = VideoFrameImage::convert(*next);
            std::lock_guard lock(mutex);
            if (image.isNull()) {
                unconverted = std::move(next);
                picture.reset();
            } else {
                picture = std::move(image);
                unconverted.reset();
            }
            QCoreApplication *app = QCoreApplication::instance();
            if (posted || !app || !wanted.load()) continue;
            posted = true;
            QMetaObject::invokeMethod(
                app, [self] { self->deliver(); }, Qt::QueuedConnection);
        }
    }

    void deliver() {
        std::optional<QImage> image;
        std::optional<QVideoFrame> left;
        {
            std::lock_guard lock(mutex);
            image.swap(picture);
            left.swap(unconverted);
            posted = false;
        }
        if (!show) return;
        if (image)
            show(*image);
        else if (left)
            show(left->toImage());
    }
};

QtMediaPlayback::QtMediaPlayback()
    : m_player(std::make_unique<QMediaPlayer>()),
      m_audio(std::make_unique<QAudioOutput>()),
      m_sink(std::make_unique<QVideoSink>()) {
    m_player->setAudioOutput(m_audio.get());
    m_player->setVideoSink(m_sink.get());
    m_latest = std::make_shared<LatestFrame>();
    m_latest->show = [this](const QImage &frame) {
        if (!frame.isNull() && m_callbacks.frameChanged) m_callbacks.frameChanged(frame);
    };
    // Frames reach the callback on the main thread, whichever thread the
    // sink hands them over on, the newest only (see LatestFrame).
    connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, this,
        [latest = m_latest](const QVideoFrame &frame) { LatestFrame::put(latest, frame); }, Qt::DirectConnection);
    connect(m_player.get(), &QMediaPlayer::durationChanged, this, &QtMediaPlayback::changed);
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, &QtMediaPlayback::changed);
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, &QtMediaPlayback::changed);
}

QtMediaPlayback::~QtMediaPlayback() {
    m_latest->wanted.store(false);
    m_latest->show = nullptr;
    m_sink->disconnect(this);
    m_player->disconnect(this);
    m_player->stop();
    // The player goes first, while its sound output and video sink still
    // exist: its own destructor detaches them, which ends the decoder's
    // sound thread, then its picture thread, then the decoder, as Qt tears
    // a player down. Members go in reverse order of declaration: the sink
    // would go first and end the picture thread while the sound thread
    // still played against their shared clock; players dropped while they
    // played crashed now and then in that order.
    m_player.reset();
}

void QtMediaPlayback::changed() {
    if (m_callbacks.stateChanged) m_callbacks.stateChanged();
}

void QtMediaPlayback::setCallbacks(Callbacks callbacks) {
    m_callbacks = std::move(callbacks);
    m_latest->wanted.store(bool(m_callbacks.frameChanged));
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
