#pragma once

#include "platform/media/MediaError.h"
#include "platform/media/MediaReadOptions.h"
#include "platform/media/VideoProbe.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// What frameAt() returns: how large, and how close to the asked time.
struct VideoFrameRequest {
    // The frame is scaled down to fit this box, keeping its shape, and
    // never enlarged; an empty box keeps the full size.
    QSize maxSize;
    // How far from the asked time the frame may lie, in seconds. With
    // both at zero the frame is exactly the one shown at that moment;
    // a tolerance lets a nearby key frame do and saves decoding.
    double toleranceBefore = 0;
    double toleranceAfter = 0;
};

// One frame as an image, with its time.
struct VideoFrame {
    QImage image;        // Format_RGB32, displayed orientation
    double seconds = 0;  // the frame's time from the start of the video
};

// Frames of one video file as images, one at a time, turned the way the
// track is shown (a portrait phone clip comes out upright). open() reads the
// header and prepares the decoder; each frameAt() seeks to the key frame
// before the asked time and decodes forward from there.
//
// An instance belongs to one thread at a time, typically a worker; any
// number of instances may run on different threads at once. Every step has
// the options' time budget and stops early when the cancel flag is set.
class VideoFrameGrabber {
public:
    using Request = VideoFrameRequest;
    using Frame = VideoFrame;

    // Errors: those of VideoProbe::probe, noVideo for a file without a video
    // track, tooLarge for frames beyond 16384 pixels a side, decodeFailed
    // when no decoder takes the track.
    static MediaResult<VideoFrameGrabber> open(const QString &path, const MediaReadOptions &options = {});

    VideoFrameGrabber(VideoFrameGrabber &&) noexcept;
    VideoFrameGrabber &operator=(VideoFrameGrabber &&) noexcept;
    ~VideoFrameGrabber();

    const VideoProbe::Info &info() const;

    // The frame at `seconds` from the start; a time past the end gives the
    // last frame, one before the start (or not a number) the first.
    // Errors: decodeFailed, tooLarge, timedOut, cancelled.
    MediaResult<Frame> frameAt(double seconds, const Request &request = {});

private:
    struct State;
    explicit VideoFrameGrabber(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};
