/*
 * Offers a PipeWire video stream and keeps sending one fixed picture through it from the loop's
 * own thread. start() builds the loop, context, core and stream and offers one or two formats. The
 * format agreed on arrives in onParam, which settles the memory type that onAddBuffer then gives
 * each buffer. onState arms a timer while the stream runs, and onTimer fills and queues one buffer
 * per tick. The caller's thread follows progress through atomics, while stop() takes the loop lock
 * to tear the stream down.
 */
#pragma once

#include <QImage>
#include <QString>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <atomic>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A video source on the session's PipeWire, as a compositor's screen cast
// would be: it sends one picture (BGRx, rows `stride` bytes apart, starting
// `offset` bytes into the buffer, the padding filled with junk) over and
// over, in buffers of memfd memory. Those buffers go out as linear DMA-BUFs
// or as shared memory, as the mode says; "unmappable" DMA-BUFs are passed
// as write-only descriptors, which no reader can map, beside a shared
// memory format to fall back to. Some producers give DMA-BUFs without a
// size (maxsize 0) and a placeholder chunk size: setDmaBufSizesUnknown().
class PipeWireTestProducer {
public:
    // Decides which formats start() offers: dmaBuf only the one with a modifier, sharedMemory only
    // the one without, unmappableDmaBuf both, with the DMA-BUF one listed first.
    enum class Mode { dmaBuf, sharedMemory, unmappableDmaBuf };

    // onTimer copies width * 4 bytes per row, so the picture must have 32 bits per pixel, laid out
    // as BGRx in memory (Format_RGB32 on little-endian machines), and `stride` must be at least
    // width * 4.
    PipeWireTestProducer(Mode mode, QImage picture, int stride, int offset)
        : m_mode(mode), m_picture(std::move(picture)), m_stride(stride), m_offset(offset) {}
    // The callbacks hold a bare pointer to this object, so the loop thread has to end before the
    // members go.
    ~PipeWireTestProducer() { stop(); }

    // Starts the stream; true once PipeWire gave it a node id.
    bool start(QString *cause) {
        pw_init(nullptr, nullptr);
        m_loop = pw_thread_loop_new("test-producer", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        // A failure here or below leaves what was already made in place; stop(), at the latest
        // from the destructor, takes it down.
        if (!m_context || pw_thread_loop_start(m_loop) < 0) return fail(cause, "no PipeWire loop");
        // The loop thread is running from here on, so the objects on it are made under its lock,
        // and its callbacks wait until the unlock.
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect(m_context, nullptr, 0);
        if (m_core) {
            m_stream = pw_stream_new(m_core, "quibra-test-source",
                                     pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
        }
        bool connected = false;
        if (m_stream) {
            // The listener keeps a pointer to this table rather than a copy, so it is static; the
            // instance reaches the callbacks through the `this` passed beside it.
            static const pw_stream_events events = [] {
                pw_stream_events e{};
                e.version = PW_VERSION_STREAM_EVENTS;
                e.state_changed = onState;
                e.param_changed = onParam;
                e.add_buffer = onAddBuffer;
                e.remove_buffer = onRemoveBuffer;
                return e;
            }();
            pw_stream_add_listener(m_stream, &m_listener, &events, this);
            // Created unarmed. onState updates this timer on state changes, so it must exist
            // before the stream connects.
            m_timer = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), onTimer, this);
            // The format pods are built inside this array, so it has to outlive the connect call
            // that reads them.
            uint8_t space[1024];
            spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
            const spa_pod *params[2];
            uint32_t count = 0;
            if (m_mode != Mode::sharedMemory) params[count++] = format(builder, true);
            if (m_mode != Mode::dmaBuf) params[count++] = format(builder, false);
            // ALLOC_BUFFERS leaves the buffers' memory to this side, which onAddBuffer provides.
            // DRIVER lets this stream set the pace, so frames go out on the timer.
            connected = pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                          pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_ALLOC_BUFFERS), params,
                                          count) == 0;
        }
        pw_thread_loop_unlock(m_loop);
        if (!connected) return fail(cause, "cannot connect to PipeWire");
        // The id is set by onState on the loop thread, which is why the lock is released first.
        // 500 waits of 10 ms give it about 5 seconds.
        for (int i = 0; i < 500 && m_node == SPA_ID_INVALID; ++i) usleep(10000);
        if (m_node == SPA_ID_INVALID) return fail(cause, "no node id");
        return true;
    }

    // A plain bool that onAddBuffer and onTimer read on the loop thread, so call this before
    // start().
    void setDmaBufSizesUnknown() { m_sizesUnknown = true; }
    // Sends no picture until release(), as a compositor that is slow to
    // send a cast's first frame.
    void hold() { m_held = true; }
    // The timer keeps ticking while held, so the next tick, at most about 20 ms away on a running
    // stream, sends the first picture.
    void release() { m_held = false; }
    // Whether a reader is connected and the stream runs.
    bool streaming() const { return m_streaming; }

    // SPA_ID_INVALID until the stream has first paused; stop() does not reset it.
    quint32 node() const { return m_node; }
    // Frames sent in DMA-BUFs and in shared memory so far.
    int dmaBufFrames() const { return m_dmaBufFrames; }
    int sharedFrames() const { return m_sharedFrames; }
    // Whether the reader ever agreed to DMA-BUFs.
    bool dmaBufAgreed() const { return m_dmaBufAgreed; }

    // A descriptor of a fresh connection to the session's PipeWire, for the
    // receiver (as the portal hands one out).
    static int remote() {
        const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + "/pipewire-0";
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and its last byte is never written, so the path stays
        // terminated even when it is cut.
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) < 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        // The caller owns the descriptor from here; a failure gives -1 with nothing left open.
        return fd;
    }

    // A second call, such as the destructor's after an explicit stop(), finds m_loop null and
    // returns. Not for the loop thread itself, since stopping the loop waits for that thread to
    // end.
    void stop() {
        if (!m_loop) return;
        pw_thread_loop_lock(m_loop);
        if (m_stream) {
            // The stream goes before the timer because ending it can still call onState, which
            // touches the timer, and onRemoveBuffer, which frees the frames.
            pw_stream_disconnect(m_stream);
            pw_stream_destroy(m_stream);
            m_stream = nullptr;
        }
        if (m_timer) pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_timer);
        if (m_core) pw_core_disconnect(m_core);
        // The lock must be released before the stop below, which joins a thread that may be
        // waiting for it. The context goes next, and last the loop it was built on.
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        if (m_context) pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
        m_loop = nullptr;
    }

private:
    // Returns false in every case, so that start() can report and leave in one statement; `cause`
    // may be null.
    bool fail(QString *cause, const char *what) {
        if (cause) *cause = QString::fromLatin1(what);
        return false;
    }

    // Size and rate are single values, not ranges, so a reader can only take or refuse them. The
    // returned pod lies in the builder's memory and lives no longer than that.
    const spa_pod *format(spa_pod_builder &builder, bool linearDmaBuf) const {
        const spa_rectangle size = SPA_RECTANGLE(uint32_t(m_picture.width()), uint32_t(m_picture.height()));
        const spa_fraction rate = SPA_FRACTION(30, 1);
        spa_pod_frame frame{};
        spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
        // The closing 0 ends the variadic property list.
        spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                            SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
                            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate), 0);
        if (linearDmaBuf) {
            // Mandatory means that a reader which ignores modifiers cannot agree to this format.
            // The modifier is also what onParam goes by to tell the two offers apart.
            spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY);
            spa_pod_builder_long(&builder, 0);  // linear
        }
        return static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &frame));
    }

    static void onState(void *data, pw_stream_state, pw_stream_state state, const char *) {
        auto *self = static_cast<PipeWireTestProducer *>(data);
        // Only the first pause stores the id; later pauses, as when a reader leaves, keep it.
        if (state == PW_STREAM_STATE_PAUSED && self->m_node == SPA_ID_INVALID)
            self->m_node = pw_stream_get_node_id(self->m_stream);
        self->m_streaming = state == PW_STREAM_STATE_STREAMING;
        // A first expiry of zero would disarm the timer, so one nanosecond stands for "at once".
        // After that it ticks every 20 ms; in any state but streaming the null values disarm it.
        timespec start{0, 1};
        timespec interval{0, 20 * SPA_NSEC_PER_MSEC};
        pw_loop_update_timer(pw_thread_loop_get_loop(self->m_loop), self->m_timer,
                             state == PW_STREAM_STATE_STREAMING ? &start : nullptr,
                             state == PW_STREAM_STATE_STREAMING ? &interval : nullptr, false);
    }

    static void onParam(void *data, uint32_t id, const spa_pod *param) {
        auto *self = static_cast<PipeWireTestProducer *>(data);
        // A null param means the format was cleared, which leaves nothing to set up.
        if (!param || id != SPA_PARAM_Format) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        self->m_sendDmaBuf = (info.flags & SPA_VIDEO_FLAG_MODIFIER) != 0;
        if (self->m_sendDmaBuf) self->m_dmaBufAgreed = true;
        // Bytes up to the end of the last padded row: with offset 256, stride 264 and 37 rows, 256
        // + 264 * 37 = 10024.
        const int size = self->m_offset + self->m_stride * self->m_picture.height();
        uint8_t space[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
        // Asks for 4 buffers (2 to 8 will do) of one block each. dataType is a bit mask with a
        // single bit set, so the buffers can only be of the kind the agreed format calls for.
        const spa_pod *params[] = {static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(size), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(self->m_stride), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(1 << (self->m_sendDmaBuf ? SPA_DATA_DmaBuf : SPA_DATA_MemFd))))};
        pw_stream_update_params(self->m_stream, params, 1);
    }

    static void onAddBuffer(void *data, pw_buffer *buffer) {
        auto *self = static_cast<PipeWireTestProducer *>(data);
        spa_data &plane = buffer->buffer->datas[0];
        const int size = self->m_offset + self->m_stride * self->m_picture.height();
        // A memfd backs both kinds of buffer; only plane.type below tells the reader to treat it
        // as a DMA-BUF.
        const int fd = memfd_create("quibra-test-frame", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, size) < 0) return;
        // Mapped before the descriptor may be swapped for a write-only one: the mapping outlives
        // the closed descriptor, so onTimer can still write the picture.
        void *mapped = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) return;
        int shared = fd;
        if (self->m_sendDmaBuf && self->m_mode == Mode::unmappableDmaBuf) {
            // The same memory through a write-only descriptor: mmap for
            // reading fails on it, as on a buffer a driver keeps from the CPU.
            shared = open(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), O_WRONLY | O_CLOEXEC);
            ::close(fd);
        }
        plane.type = self->m_sendDmaBuf ? SPA_DATA_DmaBuf : SPA_DATA_MemFd;
        plane.flags = SPA_DATA_FLAG_READWRITE;
        plane.fd = shared;
        plane.mapoffset = 0;
        // Only the size told to the reader becomes 0; the real one is kept in m_mappedSize.
        plane.maxsize = self->m_sendDmaBuf && self->m_sizesUnknown ? 0 : uint32_t(size);
        plane.data = mapped;
        self->m_mappedSize = size;
    }

    static void onRemoveBuffer(void *data, pw_buffer *buffer) {
        spa_data &plane = buffer->buffer->datas[0];
        // The length comes from m_mappedSize because plane.maxsize may be 0.
        if (plane.data) munmap(plane.data, size_t(static_cast<PipeWireTestProducer *>(data)->m_mappedSize));
        if (plane.fd >= 0) ::close(int(plane.fd));
    }

    static void onTimer(void *data, uint64_t) {
        auto *self = static_cast<PipeWireTestProducer *>(data);
        // Returns before a buffer is dequeued, so holding does not use up the stream's buffers.
        if (self->m_held) return;
        pw_buffer *buffer = pw_stream_dequeue_buffer(self->m_stream);
        // No buffer is free while the reader still has them all; this tick is then skipped.
        if (!buffer) return;
        spa_data &plane = buffer->buffer->datas[0];
        if (plane.data) {
            auto *bytes = static_cast<uchar *>(plane.data);
            std::memset(bytes, 0xab, size_t(self->m_mappedSize));  // junk outside the rows
            const QImage &picture = self->m_picture;
            for (int y = 0; y < picture.height(); ++y) {
                // With offset 256 and stride 264, row 2 starts at byte 256 + 2 * 264 = 784; a 61
                // pixel row fills 244 bytes and leaves 20 of junk.
                uchar *row = bytes + self->m_offset + qsizetype(y) * self->m_stride;
                std::memcpy(row, picture.constScanLine(y), size_t(picture.width()) * 4);
                for (int x = 0; x < picture.width(); ++x) row[x * 4 + 3] = 0;  // the x byte, left zero
            }
            plane.chunk->offset = uint32_t(self->m_offset);
            plane.chunk->size = uint32_t(self->m_stride * picture.height());
            // Shared memory keeps its true chunk size even when sizes are set as unknown.
            if (plane.type == SPA_DATA_DmaBuf && self->m_sizesUnknown) plane.chunk->size = 9;
            plane.chunk->stride = self->m_stride;
            plane.chunk->flags = 0;
            ++(plane.type == SPA_DATA_DmaBuf ? self->m_dmaBufFrames : self->m_sharedFrames);
        }
        // Queued even if it had no memory to fill, since a dequeued buffer that is not given back
        // is lost to the stream; such a one is not counted.
        pw_stream_queue_buffer(self->m_stream, buffer);
    }

    Mode m_mode;
    QImage m_picture;
    int m_stride;
    int m_offset;
    // Written by onParam and read by onAddBuffer, both on the loop thread, so it needs no atomic.
    bool m_sendDmaBuf = false;
    bool m_sizesUnknown = false;
    // One value serves all buffers, as offset, stride and picture stay the same for the object's
    // life.
    int m_mappedSize = 0;
    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    spa_hook m_listener{};
    spa_source *m_timer = nullptr;
    // This and the atomics below are shared between the loop thread and the caller's: m_held is
    // set by the caller, the others by the callbacks.
    std::atomic<quint32> m_node{SPA_ID_INVALID};
    std::atomic<int> m_dmaBufFrames{0};
    std::atomic<int> m_sharedFrames{0};
    std::atomic<bool> m_dmaBufAgreed{false};
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_streaming{false};
};
