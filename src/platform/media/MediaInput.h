#pragma once

#include "platform/media/MediaError.h"
#include "platform/media/MediaReadOptions.h"

#include <QString>

#include <chrono>
#include <memory>

struct AVFormatContext;
struct AVIOContext;

// One media file opened for demuxing, with the safeguards every reader of
// files from outside needs:
// - only regular files: a FIFO, device or socket named like a video would
//   block or never end. The file is opened once, without blocking, and the
//   descriptor checked is the one read;
// - FFmpeg never sees the path: reads go through our own I/O on that
//   descriptor and every nested open (playlists, external references) is
//   refused, so a file cannot make the reader open other files or URLs;
// - only the containers listed in the options, small probe limits, and a
//   deadline checked on every read and by FFmpeg's interrupt callback, so a
//   damaged or stalled file ends in an error, never a hang.
//
// An instance belongs to one thread at a time; instances are independent.
class MediaInput {
public:
    static MediaResult<std::unique_ptr<MediaInput>> open(const QString &path, const MediaReadOptions &options);
    ~MediaInput();

    MediaInput(const MediaInput &) = delete;
    MediaInput &operator=(const MediaInput &) = delete;

    AVFormatContext *format() const { return m_format; }
    const MediaReadOptions &options() const { return m_options; }

    // A fresh time budget for the next step (each frame gets its own).
    void restartDeadline();
    // True once the deadline passed or the caller cancelled; FFmpeg's calls
    // then return early with an error.
    bool interrupted() const;
    // The error for an FFmpeg failure: timedOut or cancelled when the
    // deadline or the caller ended it, else `fallback` carrying `averror`.
    MediaError errorFor(MediaError::Code fallback, int averror) const;

private:
    MediaInput(int fd, const MediaReadOptions &options);
    MediaError openFormat();

    static int readPacket(void *opaque, uint8_t *buffer, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);
    static int interruptCallback(void *opaque);

    int m_fd = -1;
    MediaReadOptions m_options;
    std::chrono::steady_clock::time_point m_deadline;
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_format = nullptr;
    int m_readError = 0;
};
