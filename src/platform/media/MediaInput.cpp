#include "platform/media/MediaInput.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kReadBufferSize = 64 * 1024;
// Enough for the container's header and the first packets of every stream;
// FFmpeg's default (5 MB) reads far into a damaged file before giving up.
constexpr int64_t kProbeBytes = 2 * 1024 * 1024;
constexpr int64_t kAnalyzeMicroseconds = 1'000'000;
constexpr int kMaxStreams = 64;

// FFmpeg prints every oddity of a damaged file to stderr; keep the
// process's output to real errors. Raised once, only when nobody set it.
void quietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
    });
}

// Nested opens (HLS segments, concat lists, external data references)
// would read files or URLs the caller never chose.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) {
    return AVERROR(EPERM);
}

}  // namespace

MediaResult<std::unique_ptr<MediaInput>> MediaInput::open(const QString &path, const MediaReadOptions &options) {
    quietLibraryLog();
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty()) return MediaError{MediaError::Code::missing, ENOENT};
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. The type is checked on the open descriptor, not on the name.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        const auto code =
            error == ENOENT || error == ENOTDIR ? MediaError::Code::missing : MediaError::Code::unreadable;
        return MediaError{code, error};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return MediaError{MediaError::Code::notRegularFile, 0};
    }
    // Regular files never block; reads are plain from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    std::unique_ptr<MediaInput> input(new MediaInput(fd, options));
    const MediaError error = input->openFormat();
    if (error.code != MediaError::Code::none) return error;
    return input;
}

MediaInput::MediaInput(int fd, const MediaReadOptions &options) : m_fd(fd), m_options(options) {
    restartDeadline();
}

MediaInput::~MediaInput() {
    avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0) ::close(m_fd);
}

MediaError MediaInput::openFormat() {
    auto *buffer = static_cast<unsigned char *>(av_malloc(kReadBufferSize));
    if (!buffer) return {MediaError::Code::unreadable, AVERROR(ENOMEM)};
    m_io = avio_alloc_context(buffer, kReadBufferSize, 0, this, &MediaInput::readPacket, nullptr, &MediaInput::seek);
    if (!m_io) {
        av_free(buffer);
        return {MediaError::Code::unreadable, AVERROR(ENOMEM)};
    }
    m_format = avformat_alloc_context();
    if (!m_format) return {MediaError::Code::unreadable, AVERROR(ENOMEM)};
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->interrupt_callback = {&MediaInput::interruptCallback, this};
    m_format->io_open = &refuseNestedOpen;

    AVDictionary *dict = nullptr;
    av_dict_set(&dict, "format_whitelist", m_options.containers.constData(), 0);
    av_dict_set_int(&dict, "probesize", kProbeBytes, 0);
    av_dict_set_int(&dict, "analyzeduration", kAnalyzeMicroseconds, 0);
    av_dict_set_int(&dict, "max_streams", kMaxStreams, 0);
    // avformat_open_input frees the context on failure (not our I/O).
    const int opened = avformat_open_input(&m_format, nullptr, nullptr, &dict);
    av_dict_free(&dict);
    if (opened < 0) {
        m_format = nullptr;
        if (m_readError != 0) return {MediaError::Code::unreadable, m_readError};
        return errorFor(MediaError::Code::notMedia, opened);
    }
    return {};
}

void MediaInput::restartDeadline() {
    m_deadline = std::chrono::steady_clock::now() + m_options.timeout;
}

bool MediaInput::interrupted() const {
    if (m_options.cancel && m_options.cancel->load(std::memory_order_relaxed)) return true;
    return std::chrono::steady_clock::now() > m_deadline;
}

MediaError MediaInput::errorFor(MediaError::Code fallback, int averror) const {
    if (m_options.cancel && m_options.cancel->load(std::memory_order_relaxed)) {
        return {MediaError::Code::cancelled, 0};
    }
    if (std::chrono::steady_clock::now() > m_deadline) return {MediaError::Code::timedOut, 0};
    return {fallback, averror};
}

int MediaInput::readPacket(void *opaque, uint8_t *buffer, int size) {
    auto *self = static_cast<MediaInput *>(opaque);
    if (self->interrupted()) return AVERROR_EXIT;
    for (;;) {
        const ssize_t n = ::read(self->m_fd, buffer, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno == EINTR) continue;
        self->m_readError = errno;
        return AVERROR(errno);
    }
}

int64_t MediaInput::seek(void *opaque, int64_t offset, int whence) {
    auto *self = static_cast<MediaInput *>(opaque);
    if (self->interrupted()) return AVERROR_EXIT;
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(self->m_fd, &st) != 0) return AVERROR(errno);
        return st.st_size;
    }
    const off_t result = ::lseek(self->m_fd, static_cast<off_t>(offset), whence);
    return result < 0 ? AVERROR(errno) : static_cast<int64_t>(result);
}

int MediaInput::interruptCallback(void *opaque) {
    return static_cast<const MediaInput *>(opaque)->interrupted() ? 1 : 0;
}
