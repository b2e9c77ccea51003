#pragma once

#include "platform/media/ByteSink.h"

extern "C" {
#include <libavutil/error.h>
}

#include <atomic>

// A media sink in front of a real file that fails with ENOSPC once `limit`
// bytes were written, the way a disk that another program fills does.
class FillingSink : public ByteSink {
public:
    FillingSink(std::unique_ptr<ByteSink> file, qint64 limit) : m_file(std::move(file)), m_limit(limit) {}
    int write(const uint8_t *data, int size) override {
        if (m_written + size > m_limit) return AVERROR(ENOSPC);
        m_written += size;
        return m_file->write(data, size);
    }
    int64_t seek(int64_t offset, int whence) override { return m_file->seek(offset, whence); }
    bool sync() override { return m_file->sync(); }

    // Sinks that fail after `limit` bytes, for a writer's settings.
    static ByteSinkFactory after(qint64 limit) {
        return [limit](const QString &path, MediaWriteError *error) -> std::unique_ptr<ByteSink> {
            auto file = FileByteSink::open(path, error);
            if (!file) return nullptr;
            return std::make_unique<FillingSink>(std::move(file), limit);
        };
    }

private:
    std::unique_ptr<ByteSink> m_file;
    qint64 m_limit;
    qint64 m_written = 0;
};
