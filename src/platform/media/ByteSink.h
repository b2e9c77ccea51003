#pragma once

#include "platform/media/MediaWriteError.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Where a media writer's bytes go. The file backend writes to disk; tests
// put a sink in front that fails the way a full disk does.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `size` bytes; returns `size`, or a negative AVERROR value.
    virtual int write(const uint8_t *data, int size) = 0;
    // lseek semantics (SEEK_SET, SEEK_CUR, SEEK_END); a negative AVERROR
    // value on failure.
    virtual int64_t seek(int64_t offset, int whence) = 0;
    // Pushes written bytes to the disk; false on failure.
    virtual bool sync() = 0;
};

// Opens the sink for a new file at a path, replacing one that is there.
using ByteSinkFactory = std::function<std::unique_ptr<ByteSink>(const QString &path, MediaWriteError *error)>;

// A sink over a file opened for writing (created or truncated).
class FileByteSink : public ByteSink {
public:
    static std::unique_ptr<ByteSink> open(const QString &path, MediaWriteError *error);
    ~FileByteSink() override;

    int write(const uint8_t *data, int size) override;
    int64_t seek(int64_t offset, int whence) override;
    bool sync() override;

private:
    explicit FileByteSink(int fd) : m_fd(fd) {}
    int m_fd;
};
