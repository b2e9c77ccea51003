#pragma once

#include <QString>

#include <optional>
#include <utility>

// Why a media file could not be read. Every error has a text a user can
// read; logs use logText(), which names codes only, never the file.
struct MediaError {
    enum class Code {
        none,
        missing,         // nothing at the path
        notRegularFile,  // a folder, FIFO, device or socket
        unreadable,      // the file exists but cannot be opened or read
        notMedia,        // not a container this reader accepts, or damaged beyond use
        noVideo,         // a media file without a video track
        tooLarge,        // frames larger than any screen recording
        decodeFailed,    // the video track's frames cannot be decoded
        timedOut,        // reading took longer than allowed (stalled or hostile file)
        cancelled,       // the caller asked to stop
    };

    Code code = Code::none;
    // errno or FFmpeg's AVERROR value behind the error, 0 when there is none.
    int systemError = 0;

    QString description() const;
    // "media:<code>", followed by "/errno:<n>" or "/ffmpeg:<n>" when known.
    QString logText() const;
};

// The value of a media operation or the reason it failed.
template <typename T>
class MediaResult {
public:
    MediaResult(T value) : m_value(std::move(value)) {}  // NOLINT: implicit on purpose
    MediaResult(MediaError error) : m_error(error) {}    // NOLINT

    explicit operator bool() const { return m_value.has_value(); }
    bool ok() const { return m_value.has_value(); }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }
    T take() { return std::move(*m_value); }
    const MediaError &error() const { return m_error; }

private:
    std::optional<T> m_value;
    MediaError m_error;
};
