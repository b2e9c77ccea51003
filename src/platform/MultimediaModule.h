#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

// Playing videos and showing a camera, over Qt Multimedia. Qt Multimedia and
// its sound and codec libraries (some twenty, with the sound server's
// client) are mapped only once a video plays or a camera starts: they live
// in a plugin beside the program, loaded on first use (MultimediaModule::
// factory()); this header is all the rest of the program knows of them.

// One video file played with its sound; its pictures are handed over as
// images. Main thread only; callbacks run on the main thread. No call waits
// for the player: a request shows in the getters at once, and the player's
// own state follows through stateChanged once it has carried the request
// out (a file's length, sound and errors are known only then).
class MediaPlayback {
public:
    struct Callbacks {
        std::function<void(const QImage &frame)> frameChanged;
        // Duration, position, playing state or muting changed.
        std::function<void()> stateChanged;
    };

    virtual ~MediaPlayback() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    // A local file; an empty path unloads.
    virtual void setSource(const QString &path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual void setPlaybackRate(double rate) = 0;
    virtual void setMuted(bool muted) = 0;

    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isMuted() const = 0;
    // Played to the end (playing again starts over).
    virtual bool atEnd() const = 0;
    virtual bool hasAudio() const = 0;
    // Empty while nothing went wrong.
    virtual QString errorText() const = 0;
};

// One camera's live pictures. Frames arrive on the thread that delivers
// them: `wantsFrame` is asked first, so a frame nobody has room for is not
// converted at all.
class CameraCapture {
public:
    struct Callbacks {
        std::function<bool()> wantsFrame;
        std::function<void(const QImage &frame)> frameArrived;
        // The camera failed after it started; `code` is for the log.
        std::function<void(int code)> failed;
    };

    virtual ~CameraCapture() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    // The camera whose id (its device node on Linux) is `id`, else the one
    // named `name`. False when there is no such camera.
    virtual bool start(const QString &id, const QString &name) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class MultimediaFactory {
public:
    // How the plugin starts its threads, given by the application before
    // anything is made: a start never waits behind one of the application's
    // library loads (see LibraryLoadGate, whose startThread() and makeNow()
    // these are). Unset, a start is made at once.
    struct ThreadStarts {
        std::function<bool(std::function<void()> start, const void *owner)> start;
        std::function<void(const void *owner)> makeNow;
    };

    virtual ~MultimediaFactory() = default;
    virtual void setThreadStarts(ThreadStarts starts) = 0;
    virtual std::unique_ptr<MediaPlayback> createPlayback() = 0;
    virtual std::unique_ptr<CameraCapture> createCamera() = 0;
};

#define QuibraMultimediaFactory_iid "com.dervan.quibra.MultimediaFactory/2"
Q_DECLARE_INTERFACE(MultimediaFactory, QuibraMultimediaFactory_iid)

namespace MultimediaModule {

// The plugin's factory, loading it on the first call (main thread); nullptr
// when it can't be loaded, and then unusableReason() says why in words a
// user can read.
MultimediaFactory *factory();
QString unusableReason();
// Whether factory() has loaded the plugin (tests).
bool isLoaded();

// Loads the libraries behind the first player on a worker, once: Qt's FFmpeg
// media backend with FFmpeg and the sound server's client, and the plugin.
// Made on the main thread, the first player waits for them there (a few
// hundred milliseconds). For when a video is about to be shown: a recording
// started, so its trim window follows; a vault window that lists videos.
// Main thread.
void warmUpInBackground();
// Main thread. Runs `then` there once the libraries warmUpInBackground()
// loads are loaded (starting it), or at once when they are, or when
// factory() was already tried (nothing is left to wait for). Dropped when
// `context` goes first.
void whenWarm(QObject *context, std::function<void()> then);
// Whether whenWarm() would run its call at once.
bool isWarm();

// Picks Qt Multimedia's FFmpeg backend (it plays our H.264 and AAC files
// and opens V4L2 cameras) unless the user chose one; the plugin is loaded
// after this, before any media object exists.
void preferFfmpegBackend();

}  // namespace MultimediaModule
