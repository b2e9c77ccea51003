#include "platform/portal/DmaBufMapping.h"

#include <linux/dma-buf.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace {

void sync(int fd, quint64 flags) {
    dma_buf_sync request{};
    request.flags = flags;
    // Interrupted waits are retried; any other refusal means there is
    // nothing to wait for.
    while (ioctl(fd, DMA_BUF_IOCTL_SYNC, &request) < 0 && (errno == EINTR || errno == EAGAIN)) {
    }
}

}  // namespace

std::unique_ptr<DmaBufMapping> DmaBufMapping::map(int fd, quint64 length) {
    if (fd < 0) return nullptr;
    // A DMA-BUF knows its size (seeking to its end tells it); producers
    // may give none with the buffer.
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size > 0) length = quint64(size);
    if (length == 0) return nullptr;
    void *data = mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return nullptr;
    return std::unique_ptr<DmaBufMapping>(new DmaBufMapping(fd, static_cast<const uchar *>(data), length));
}

DmaBufMapping::~DmaBufMapping() {
    munmap(const_cast<uchar *>(m_data), size_t(m_length));
}

void DmaBufMapping::beginRead() const {
    sync(m_fd, DMA_BUF_SYNC_START | DMA_BUF_SYNC_READ);
}

void DmaBufMapping::endRead() const {
    sync(m_fd, DMA_BUF_SYNC_END | DMA_BUF_SYNC_READ);
}
