#include "platform/portal/PipeWireFrameReceiver.h"

#include "platform/portal/DmaBufMapping.h"
#include "support/AppLog.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include <unistd.h>

// What lives on the PipeWire side: the thread loop, the connection over the
// portal's remote and the stream. Its callbacks run on the loop's thread.
struct PipeWireStreamState {
    PipeWireFrameReceiver *owner = nullptr;
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    pw_core *core = nullptr;
    pw_stream *stream = nullptr;
    spa_hook streamListener{};
    spa_video_info_raw format{};
    PipeWireFrameReceiver::PixelLayout layout = PipeWireFrameReceiver::PixelLayout::unsupported;
    // DMA-BUFs are offered until one cannot be mapped; then the stream is
    // asked again for shared memory only.
    bool offerDmaBuf = true;
    spa_source *renegotiate = nullptr;
    bool stopping = false;

    static void onStateChanged(void *data, pw_stream_state, pw_stream_state state, const char *error);
    static void onParamChanged(void *data, uint32_t id, const spa_pod *param);
    static void onAddBuffer(void *data, pw_buffer *buffer);
    static void onRemoveBuffer(void *data, pw_buffer *buffer);
    static void onProcess(void *data);
    static void onRenegotiate(void *data, uint64_t count);
    void takeFrame(const pw_buffer &buffer);
    void announceFormats();
};

namespace {

constexpr pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = PipeWireStreamState::onStateChanged;
    events.param_changed = PipeWireStreamState::onParamChanged;
    events.add_buffer = PipeWireStreamState::onAddBuffer;
    events.remove_buffer = PipeWireStreamState::onRemoveBuffer;
    events.process = PipeWireStreamState::onProcess;
    return events;
}();

// DRM's modifier of the plain row-by-row layout, the one the CPU can read.
constexpr int64_t kLinearModifier = 0;

// The formats we take, in the order of preference: those a screen comes in.
// With `linearDmaBuf` the format carries the linear modifier, which asks
// for DMA-BUFs in that layout; without it, for shared memory.
const spa_pod *enumFormat(spa_pod_builder &builder, bool linearDmaBuf) {
    const spa_rectangle defaultSize = SPA_RECTANGLE(1920, 1080);
    const spa_rectangle minSize = SPA_RECTANGLE(1, 1);
    const spa_rectangle maxSize = SPA_RECTANGLE(16384, 16384);
    const spa_fraction defaultRate = SPA_FRACTION(30, 1);
    const spa_fraction minRate = SPA_FRACTION(0, 1);
    const spa_fraction maxRate = SPA_FRACTION(240, 1);
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
                        0);
    if (linearDmaBuf) {
        // A choice of one, as producers that pick among modifiers expect.
        spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier,
                             SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
        spa_pod_frame choice{};
        spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
        spa_pod_builder_long(&builder, kLinearModifier);
        spa_pod_builder_long(&builder, kLinearModifier);
        spa_pod_builder_pop(&builder, &choice);
    }
    spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_size,
                        SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
                        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate), 0);
    return static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &frame));
}

// The buffers of the negotiated format: DMA-BUFs for a format with a
// modifier (we map them), else memfd or plain memory (mapped for us).
const spa_pod *bufferTypes(spa_pod_builder &builder, bool dmaBuf) {
    const int types = dmaBuf ? (1 << SPA_DATA_DmaBuf) : ((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd));
    return static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(types)));
}

void initPipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

void PipeWireStreamState::onStateChanged(void *data, pw_stream_state, pw_stream_state state, const char *error) {
    auto *self = static_cast<PipeWireStreamState *>(data);
    if (self->stopping) return;
    if (state == PW_STREAM_STATE_ERROR)
        self->owner->end(QStringLiteral("the screen cast failed: %1").arg(QString::fromUtf8(error ? error : "")));
    else if (state == PW_STREAM_STATE_UNCONNECTED)
        self->owner->end(QStringLiteral("the screen cast ended"));
}

void PipeWireStreamState::onParamChanged(void *data, uint32_t id, const spa_pod *param) {
    auto *self = static_cast<PipeWireStreamState *>(data);
    if (!param || id != SPA_PARAM_Format) return;
    uint32_t mediaType = 0;
    uint32_t mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    if (spa_format_video_raw_parse(param, &self->format) < 0) return;
    self->layout = PipeWireFrameReceiver::layoutOf(self->format.format);
    const bool dmaBuf = (self->format.flags & SPA_VIDEO_FLAG_MODIFIER) != 0;
    if (dmaBuf && self->format.modifier != static_cast<uint64_t>(kLinearModifier)) {
        // A tiled or compressed layout would read as garbage: ask again.
        self->offerDmaBuf = false;
        pw_loop_signal_event(pw_thread_loop_get_loop(self->loop), self->renegotiate);
        return;
    }
    logg(LogArea::capture, dmaBuf ? QStringLiteral("screen cast frames in linear DMA-BUFs")
                                  : QStringLiteral("screen cast frames in shared memory"));
    uint8_t space[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
    const spa_pod *params[] = {bufferTypes(builder, dmaBuf)};
    pw_stream_update_params(self->stream, params, 1);
}

void PipeWireStreamState::onAddBuffer(void *data, pw_buffer *buffer) {
    auto *self = static_cast<PipeWireStreamState *>(data);
    spa_buffer *spa = buffer->buffer;
    if (!spa || spa->n_datas < 1 || spa->datas[0].type != SPA_DATA_DmaBuf) return;
    const spa_data &plane = spa->datas[0];
    auto mapping = DmaBufMapping::map(int(plane.fd), quint64(plane.mapoffset) + plane.maxsize);
    if (!mapping) {
        // This driver keeps its buffers from the CPU: shared memory it is.
        if (self->offerDmaBuf) {
            self->offerDmaBuf = false;
            pw_loop_signal_event(pw_thread_loop_get_loop(self->loop), self->renegotiate);
        }
        return;
    }
    buffer->user_data = mapping.release();
}

void PipeWireStreamState::onRemoveBuffer(void *, pw_buffer *buffer) {
    delete static_cast<DmaBufMapping *>(buffer->user_data);
    buffer->user_data = nullptr;
}

void PipeWireStreamState::onRenegotiate(void *data, uint64_t) {
    static_cast<PipeWireStreamState *>(data)->announceFormats();
}

void PipeWireStreamState::announceFormats() {
    uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
    const spa_pod *params[2];
    uint32_t count = 0;
    if (offerDmaBuf) params[count++] = enumFormat(builder, true);
    params[count++] = enumFormat(builder, false);
    pw_stream_update_params(stream, params, count);
}

void PipeWireStreamState::onProcess(void *data) {
    auto *self = static_cast<PipeWireStreamState *>(data);
    // Only the newest of the queued buffers is worth a copy.
    pw_buffer *newest = nullptr;
    while (pw_buffer *next = pw_stream_dequeue_buffer(self->stream)) {
        if (newest) pw_stream_queue_buffer(self->stream, newest);
        newest = next;
    }
    if (!newest) return;
    if (newest->buffer) self->takeFrame(*newest);
    pw_stream_queue_buffer(self->stream, newest);
}

void PipeWireStreamState::takeFrame(const pw_buffer &buffer) {
    const spa_buffer &spa = *buffer.buffer;
    if (spa.n_datas < 1 || layout == PipeWireFrameReceiver::PixelLayout::unsupported) return;
    const spa_data &plane = spa.datas[0];
    // A DMA-BUF is read through our own mapping, shared memory through
    // PipeWire's; the mapping starts at the descriptor's start.
    const auto *mapping =
        plane.type == SPA_DATA_DmaBuf ? static_cast<const DmaBufMapping *>(buffer.user_data) : nullptr;
    const uchar *base = mapping ? mapping->data() + plane.mapoffset : static_cast<const uchar *>(plane.data);
    // A buffer with no pixels (a cursor move alone) or one the producer
    // marks as damaged keeps the last frame.
    if (!base || !plane.chunk || plane.chunk->size == 0 || (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return;
    const int width = int(format.size.width);
    const int height = int(format.size.height);
    const int stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
    if (width <= 0 || height <= 0 || stride < width * 4) return;
    // The rows must lie inside the buffer: shared memory as PipeWire mapped
    // it; a DMA-BUF as large as it is, whatever chunk size came with it (some
    // producers send a placeholder there).
    const quint64 end = quint64(plane.chunk->offset) + quint64(stride) * quint64(height - 1) + quint64(width) * 4;
    const quint64 available =
        mapping ? mapping->length() - std::min<quint64>(plane.mapoffset, mapping->length()) : quint64(plane.maxsize);
    if (end > available) return;
    const uchar *pixels = base + plane.chunk->offset;
    if (mapping) mapping->beginRead();
    QImage image = PipeWireFrameReceiver::toImage(pixels, width, height, stride, layout);
    if (mapping) mapping->endRead();
    owner->publish(std::move(image));
}

PipeWireFrameReceiver::PipeWireFrameReceiver() = default;

PipeWireFrameReceiver::~PipeWireFrameReceiver() {
    stop();
}

PipeWireFrameReceiver::PixelLayout PipeWireFrameReceiver::layoutOf(quint32 spaVideoFormat) {
    switch (spaVideoFormat) {
        case SPA_VIDEO_FORMAT_BGRx:
            return PixelLayout::bgrx;
        case SPA_VIDEO_FORMAT_BGRA:
            return PixelLayout::bgra;
        case SPA_VIDEO_FORMAT_RGBx:
            return PixelLayout::rgbx;
        case SPA_VIDEO_FORMAT_RGBA:
            return PixelLayout::rgba;
        default:
            return PixelLayout::unsupported;
    }
}

QImage PipeWireFrameReceiver::toImage(const uchar *pixels, int width, int height, int stride, PixelLayout layout) {
    // B, G, R, X bytes in memory are RGB32 as it is; the red-first layouts
    // are Qt's RGBX8888. The fourth byte is made opaque either way: screens
    // have no transparency, and some producers leave it zero.
    const bool redFirst = layout == PixelLayout::rgbx || layout == PixelLayout::rgba;
    if (layout == PixelLayout::unsupported || width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        const uchar *from = pixels + qsizetype(y) * stride;
        auto *to = reinterpret_cast<quint32 *>(image.scanLine(y));
        if (!redFirst) {
            std::memcpy(to, from, size_t(width) * 4);
            for (int x = 0; x < width; ++x) to[x] |= 0xff000000u;
        } else {
            for (int x = 0; x < width; ++x, from += 4) to[x] = qRgb(from[0], from[1], from[2]);
        }
    }
    return image;
}

bool PipeWireFrameReceiver::start(int remoteFd, quint32 node, QString *cause) {
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_ended = false;
        m_endCause.clear();
    }
    initPipeWire();
    m_state = std::make_unique<PipeWireStreamState>();
    m_state->owner = this;
    m_state->loop = pw_thread_loop_new("quibra-cast", nullptr);
    if (!m_state->loop) {
        if (remoteFd >= 0) ::close(remoteFd);
        if (cause) *cause = QStringLiteral("no PipeWire loop");
        m_state.reset();
        return false;
    }
    m_state->context = pw_context_new(pw_thread_loop_get_loop(m_state->loop), nullptr, 0);
    if (!m_state->context || pw_thread_loop_start(m_state->loop) < 0) {
        if (remoteFd >= 0) ::close(remoteFd);
        if (cause) *cause = QStringLiteral("no PipeWire context");
        stop();
        return false;
    }
    pw_thread_loop_lock(m_state->loop);
    // The core owns the descriptor from here on, also when it fails.
    m_state->core = pw_context_connect_fd(m_state->context, remoteFd, nullptr, 0);
    bool connected = false;
    if (m_state->core) {
        m_state->stream =
            pw_stream_new(m_state->core, "Quibra screen cast",
                          pw_properties_new_string("media.type=Video media.category=Capture media.role=Screen"));
    }
    if (m_state->stream) {
        pw_stream_add_listener(m_state->stream, &m_state->streamListener, &kStreamEvents, m_state.get());
        m_state->renegotiate = pw_loop_add_event(pw_thread_loop_get_loop(m_state->loop),
                                                 PipeWireStreamState::onRenegotiate, m_state.get());
        m_state->offerDmaBuf = m_offerDmaBuf;
        uint8_t space[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
        // Linear DMA-BUFs first: a GPU compositor hands those out without a
        // copy of its own; shared memory where it has no GPU.
        const spa_pod *params[2];
        uint32_t count = 0;
        if (m_offerDmaBuf) params[count++] = enumFormat(builder, true);
        params[count++] = enumFormat(builder, false);
        connected = pw_stream_connect(m_state->stream, PW_DIRECTION_INPUT, node,
                                      pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                      PW_STREAM_FLAG_DONT_RECONNECT),
                                      params, count) == 0;
    }
    pw_thread_loop_unlock(m_state->loop);
    if (!connected) {
        if (cause)
            *cause = m_state->core ? QStringLiteral("PipeWire refused the stream of node %1").arg(node)
                                   : QStringLiteral("cannot connect to the portal's PipeWire remote");
        stop();
        return false;
    }
    return true;
}

void PipeWireFrameReceiver::stop() {
    if (!m_state) return;
    if (m_state->loop) {
        pw_thread_loop_lock(m_state->loop);
        if (m_state->stream) {
            // The listener stays while the stream goes, so its buffers'
            // DMA-BUF mappings are unmapped; its state changes are ours.
            m_state->stopping = true;
            pw_stream_disconnect(m_state->stream);
            pw_stream_destroy(m_state->stream);
        }
        if (m_state->renegotiate) pw_loop_destroy_source(pw_thread_loop_get_loop(m_state->loop), m_state->renegotiate);
        if (m_state->core) pw_core_disconnect(m_state->core);
        pw_thread_loop_unlock(m_state->loop);
        pw_thread_loop_stop(m_state->loop);
    }
    if (m_state->context) pw_context_destroy(m_state->context);
    if (m_state->loop) pw_thread_loop_destroy(m_state->loop);
    m_state.reset();
    end(QStringLiteral("the screen cast was stopped"));
}

void PipeWireFrameReceiver::publish(QImage image) {
    if (image.isNull()) return;
    {
        std::lock_guard lock(m_mutex);
        m_frame = std::move(image);
        ++m_serial;
    }
    m_changed.notify_all();
}

void PipeWireFrameReceiver::end(const QString &cause) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) return;
        m_ended = true;
        m_endCause = cause;
    }
    m_changed.notify_all();
}

PipeWireFrameReceiver::Frame PipeWireFrameReceiver::waitForFrame(quint64 after, int timeoutMs, QString *cause) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                       [&] { return m_serial > after || m_ended; });
    // An ended cast shows the screen no more: its last frame is stale.
    if (!m_ended && m_serial > after) return {m_frame, m_serial};
    if (cause) *cause = m_ended ? m_endCause : QStringLiteral("no frame from the screen cast in %1 ms").arg(timeoutMs);
    return {};
}

PipeWireFrameReceiver::Frame PipeWireFrameReceiver::latest() const {
    std::lock_guard lock(m_mutex);
    return {m_frame, m_serial};
}

bool PipeWireFrameReceiver::ended() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}
