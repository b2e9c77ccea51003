#include "platform/x11/X11SharedImage.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14
#endif

X11SharedImage::X11SharedImage(std::shared_ptr<X11Display> display, bool allowSharedMemory)
    : m_display(std::move(display)), m_useShm(allowSharedMemory && m_display->hasSharedMemory()) {}

X11SharedImage::~X11SharedImage() {
    releaseSegment();
}

QImage X11SharedImage::read(xcb_drawable_t drawable, const QRect &rect, QImage::Format format) {
    m_error = {};
    if (rect.isEmpty()) {
        m_error = {GrabError::Code::outsideScreen, 0, QStringLiteral("empty grab rectangle")};
        return {};
    }
    if (m_useShm) {
        QImage image = readShared(drawable, rect, format);
        // A segment the server cannot attach (another host, a container
        // without shared IPC) leaves the plain request; a refused drawable
        // is an answer, not a reason to switch paths.
        if (!image.isNull() || m_useShm) return image;
    }
    return readCopied(drawable, rect, format);
}

void X11SharedImage::prefault(xcb_drawable_t drawable, const QRect &rect) {
    if (!m_useShm || rect.isEmpty()) return;
    const size_t bytes = size_t(rect.width()) * rect.height() * 4;
    if (!ensureSegment(bytes)) {
        m_useShm = false;
        return;
    }
    constexpr int kStrips = 8;
    const int rows = (rect.height() + kStrips - 1) / kStrips;
    xcb_connection_t *c = m_display->connection();
    for (int y = 0; y < rect.height(); y += rows) {
        const int height = std::min(rows, rect.height() - y);
        const auto cookie = xcb_shm_get_image(c, drawable, rect.x(), rect.y() + y, rect.width(), height, ~0u,
                                              XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, uint32_t(y) * rect.width() * 4);
        // Neither the picture nor a refusal matters here: a refused read
        // faults nothing, and the first real read reports its own error.
        xcb_discard_reply(c, cookie.sequence);
    }
    xcb_flush(c);
    m_sharedSize = QSize();
}

bool X11SharedImage::putInto(xcb_window_t window, const QRect &source, quint8 depth) {
    if (!m_segment || m_sharedSize.isEmpty() || !QRect(QPoint(), m_sharedSize).contains(source)) return false;
    xcb_connection_t *c = m_display->connection();
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    const xcb_void_cookie_t put =
        xcb_shm_put_image_checked(c, window, gc, uint16_t(m_sharedSize.width()), uint16_t(m_sharedSize.height()),
                                  uint16_t(source.x()), uint16_t(source.y()), uint16_t(source.width()),
                                  uint16_t(source.height()), 0, 0, depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, 0);
    xcb_free_gc(c, gc);
    xcb_generic_error_t *error = xcb_request_check(c, put);
    std::free(error);
    return !error;
}

bool X11SharedImage::ensureSegment(size_t bytes) {
    if (m_segment && bytes <= m_capacity) return true;
    releaseSegment();
    // Round up so small growth of a window does not remap every frame.
    const size_t capacity = (bytes + (1 << 20) - 1) & ~size_t((1 << 20) - 1);
    m_shmId = shmget(IPC_PRIVATE, capacity, IPC_CREAT | 0600);
    if (m_shmId < 0) return false;
    void *memory = shmat(m_shmId, nullptr, 0);
    if (memory == reinterpret_cast<void *>(-1)) {
        shmctl(m_shmId, IPC_RMID, nullptr);
        m_shmId = -1;
        return false;
    }
    xcb_connection_t *c = m_display->connection();
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_generic_error_t *error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, m_shmId, 0));
    // Marked for removal at once: the kernel frees it when both sides detach,
    // also when this process dies.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(memory);
        m_shmId = -1;
        return false;
    }
    m_segment = segment;
    m_memory = static_cast<uchar *>(memory);
    m_capacity = capacity;
    m_freshSegment = true;
    return true;
}

void X11SharedImage::releaseSegment() {
    if (!m_segment) return;
    xcb_shm_detach(m_display->connection(), m_segment);
    xcb_flush(m_display->connection());
    shmdt(m_memory);
    m_segment = 0;
    m_sharedSize = QSize();
    m_memory = nullptr;
    m_capacity = 0;
    m_shmId = -1;
}

QImage X11SharedImage::readShared(xcb_drawable_t drawable, const QRect &rect, QImage::Format format) {
    m_sharedSize = QSize();
    const size_t bytes = size_t(rect.width()) * rect.height() * 4;
    if (!ensureSegment(bytes)) {
        m_useShm = false;
        return {};
    }
    xcb_connection_t *c = m_display->connection();
    xcb_generic_error_t *error = nullptr;
    xcb_shm_get_image_reply_t *reply =
        xcb_shm_get_image_reply(c,
                                xcb_shm_get_image(c, drawable, rect.x(), rect.y(), rect.width(), rect.height(), ~0u,
                                                  XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
                                &error);
    if (!reply) {
        m_error = X11Display::fromXError(error, "shared-memory image");
        std::free(error);
        return {};
    }
    std::free(reply);
    if (m_freshSegment) {
        // The server wrote the pages; this side has mapped none of them yet.
        // Mapping them in one call costs a few milliseconds for a 4K desktop,
        // against a page fault per 4 KiB while the first reader walks it
        // (tens of milliseconds more on a busy or virtual machine). Older
        // kernels refuse the advice and the pages fault in as before.
        madvise(m_memory, m_capacity, MADV_POPULATE_READ);
        m_freshSegment = false;
    }
    m_sharedSize = rect.size();
    return QImage(m_memory, rect.width(), rect.height(), rect.width() * 4, format);
}

QImage X11SharedImage::readCopied(xcb_drawable_t drawable, const QRect &rect, QImage::Format format) {
    xcb_connection_t *c = m_display->connection();
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, rect.x(), rect.y(), rect.width(), rect.height(), ~0u),
        &error);
    if (!reply) {
        m_error = X11Display::fromXError(error, "image");
        std::free(error);
        return {};
    }
    const int length = xcb_get_image_data_length(reply);
    if (length < rect.width() * rect.height() * 4) {
        std::free(reply);
        m_error = {GrabError::Code::unsupportedFormat, 0, QStringLiteral("image reply is not 32 bits per pixel")};
        return {};
    }
    m_reply = {reply, std::free};
    return QImage(xcb_get_image_data(reply), rect.width(), rect.height(), rect.width() * 4, format);
}
