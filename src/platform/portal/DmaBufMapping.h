#pragma once

#include <QtGlobal>

#include <memory>

// A DMA-BUF's memory mapped for reading with the CPU. Only buffers with the
// linear layout are mapped: their bytes lie in rows as in shared memory.
// Reads are bracketed with the buffer's sync ioctl, which waits for the
// producer's writes (a GPU's) and keeps caches coherent; a descriptor that
// is no real DMA-BUF (memfd memory offered as one) refuses the ioctl, which
// is harmless.
class DmaBufMapping {
public:
    // Maps the whole buffer from the start of `fd` (its own size where it
    // tells one, else `length` bytes); null when mmap fails (a driver that
    // does not let the CPU map its buffers).
    static std::unique_ptr<DmaBufMapping> map(int fd, quint64 length);
    ~DmaBufMapping();
    DmaBufMapping(const DmaBufMapping &) = delete;
    DmaBufMapping &operator=(const DmaBufMapping &) = delete;

    const uchar *data() const { return m_data; }
    quint64 length() const { return m_length; }

    // Brackets one read of the mapped bytes.
    void beginRead() const;
    void endRead() const;

private:
    DmaBufMapping(int fd, const uchar *data, quint64 length) : m_fd(fd), m_data(data), m_length(length) {}

    int m_fd;
    const uchar *m_data;
    quint64 m_length;
};
