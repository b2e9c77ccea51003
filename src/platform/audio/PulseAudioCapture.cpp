#include "platform/audio/PulseAudioCapture.h"

#include "platform/audio/CaptureStampSettler.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <ctime>
#include <sys/time.h>
#include <thread>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// Small fragments keep the stamps fresh and the mixer's wait short.
constexpr pa_usec_t kFragmentUsec = 10'000;

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

AudioCaptureError pulseError(const char *what, int error) {
    AudioCaptureError result;
    result.code = error;
    result.cause = QStringLiteral("%1 (%2)").arg(QLatin1String(what), QString::fromUtf8(pa_strerror(error)));
    return result;
}

AudioCaptureError timeoutError(const char *what, int timeoutMs) {
    AudioCaptureError result;
    result.code = PA_ERR_TIMEOUT;
    result.cause = QStringLiteral("%1 did not answer in %2 ms").arg(QLatin1String(what)).arg(timeoutMs);
    return result;
}

// Waits, with the loop locked, until `settled` holds or the time is up;
// the loop's own thread runs in between.
template <typename Predicate>
bool waitLocked(pa_threaded_mainloop *loop, int timeoutMs, Predicate settled) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!settled()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

}  // namespace

class PulseAudioCapture::Connection {
public:
    static std::shared_ptr<Connection> connect(const QByteArray &server, int timeoutMs, AudioCaptureError *error) {
        auto connection = std::make_shared<Connection>();
        connection->m_loop = pa_threaded_mainloop_new();
        pa_threaded_mainloop *loop = connection->m_loop;
        connection->m_context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Quibra recorder");
        pa_context *context = connection->m_context;
        if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr) < 0) {
            *error = pulseError("no sound server", pa_context_errno(context));
            return nullptr;
        }
        pa_threaded_mainloop_start(loop);
        pa_threaded_mainloop_lock(loop);
        const bool settled = waitLocked(loop, timeoutMs, [&] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        const bool ready = pa_context_get_state(context) == PA_CONTEXT_READY;
        if (!settled)
            *error = timeoutError("sound server", timeoutMs);
        else if (!ready)
            *error = pulseError("no sound server", pa_context_errno(context));
        pa_threaded_mainloop_unlock(loop);
        return ready ? connection : nullptr;
    }

    ~Connection() {
        if (m_loop) pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop) pa_threaded_mainloop_free(m_loop);
    }

    bool isReady() {
        pa_threaded_mainloop_lock(m_loop);
        const bool ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(m_loop);
        return ready;
    }

    pa_threaded_mainloop *loop() const { return m_loop; }
    pa_context *context() const { return m_context; }

private:
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

namespace {

// Runs an introspection query and waits for its answer, with the loop
// locked; false when the query could not be made or did not finish in time.
template <typename Start>
bool queryLocked(PulseAudioCapture::Connection &connection, int timeoutMs, Start start) {
    pa_operation *operation = start();
    if (!operation) return false;
    const bool finished = waitLocked(connection.loop(), timeoutMs,
                                     [&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    if (!finished) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished;
}

// The monitor of the output that is the default now, by its own name, so
// the stream stays on that output whatever the server later makes the
// default. With the loop locked; empty with `error` set when there is none.
QByteArray defaultOutputMonitor(PulseAudioCapture::Connection &connection, int timeoutMs, AudioCaptureError *error) {
    struct Answer {
        QByteArray sink, monitor;
    } answer;
    const auto onServer = [](pa_context *, const pa_server_info *info, void *userdata) {
        if (info && info->default_sink_name) static_cast<Answer *>(userdata)->sink = info->default_sink_name;
    };
    const auto onSink = [](pa_context *, const pa_sink_info *info, int end, void *userdata) {
        if (!end && info && info->monitor_source_name)
            static_cast<Answer *>(userdata)->monitor = info->monitor_source_name;
    };
    pa_context *context = connection.context();
    if (!queryLocked(connection, timeoutMs, [&] { return pa_context_get_server_info(context, onServer, &answer); })) {
        *error = timeoutError("sound server information", timeoutMs);
        return {};
    }
    if (!answer.sink.isEmpty()) {
        queryLocked(connection, timeoutMs, [&] {
            return pa_context_get_sink_info_by_name(context, answer.sink.constData(), onSink, &answer);
        });
    }
    if (answer.monitor.isEmpty()) *error = pulseError("no default output", PA_ERR_NOENTITY);
    return answer.monitor;
}

// One record stream on one source. A source that goes away after the
// stream opened (a microphone unplugged, an output removed) is reported
// once through the failure handler; the stream then tries the same source
// again every quarter second and, when it is back, delivers its sound
// again, stamped as before, so it rejoins at the right time. Everything
// after the first open runs on the loop's thread.
class PulseStream : public AudioCaptureStream {
public:
    static constexpr uint64_t kRetryUsec = 250'000;

    PulseStream(std::shared_ptr<PulseAudioCapture::Connection> connection, AudioCaptureBackend::ChunkHandler onChunk,
                AudioCaptureBackend::FailureHandler onFailure)
        : m_connection(std::move(connection)), m_onChunk(std::move(onChunk)), m_onFailure(std::move(onFailure)) {}

    ~PulseStream() override {
        pa_threaded_mainloop_lock(m_connection->loop());
        m_closing = true;
        // Sound still held for its stamps goes out before the stream closes.
        if (m_onChunk) m_settler.flush(m_onChunk);
        if (m_retry) pa_threaded_mainloop_get_api(m_connection->loop())->time_free(m_retry);
        m_retry = nullptr;
        releaseStream();
        pa_threaded_mainloop_unlock(m_connection->loop());
    }

    // With the loop locked.
    bool connect(const QString &source, int timeoutMs, AudioCaptureError *error) {
        if (source == AudioCaptureBackend::systemAudioSource()) {
            // Bound to the output that is the default at the start: its
            // monitor by name and never moved, so a source that is plugged
            // in or made the default during the take can't take its place.
            m_source = defaultOutputMonitor(*m_connection, timeoutMs, error);
            if (m_source.isEmpty()) return false;
        } else {
            m_source = source.toUtf8();
        }
        if (!openStream()) {
            *error = pulseError("recording refused", pa_context_errno(m_connection->context()));
            return false;
        }
        const bool settled = waitLocked(m_connection->loop(), timeoutMs, [&] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled) {
            *error = timeoutError("recording stream", timeoutMs);
            return false;
        }
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            *error = pulseError("audio source does not open", pa_context_errno(m_connection->context()));
            return false;
        }
        // Sound is read only once the server said how late its data is, so
        // even the first chunk gets a true capture time; what arrives
        // meanwhile waits in the stream.
        queryLocked(*m_connection, timeoutMs, [&] { return pa_stream_update_timing_info(m_stream, nullptr, nullptr); });
        m_open = true;
        startReading();
        return true;
    }

private:
    // Makes and connects a new stream on the source; false when the server
    // refused at once.
    bool openStream() {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, kChannels};
        m_stream = pa_stream_new(m_connection->context(), "Quibra recording", &spec, nullptr);
        if (!m_stream) return false;
        pa_stream_set_state_callback(m_stream, &PulseStream::stateChanged, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragmentUsec, &spec));
        // A named source is never swapped for another one by the server
        // (when it goes away the stream ends, and is reopened here when it
        // comes back); the default input follows whatever is the default.
        auto flags =
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (!m_source.isEmpty()) flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
        return pa_stream_connect_record(m_stream, m_source.isEmpty() ? nullptr : m_source.constData(), &attributes,
                                        flags) >= 0;
    }

    void startReading() {
        pa_stream_set_read_callback(m_stream, &PulseStream::readable, this);
        if (pa_stream_readable_size(m_stream) > 0) readable(m_stream, 0, this);
    }

    void releaseStream() {
        if (m_timing) {
            pa_operation_cancel(m_timing);
            pa_operation_unref(m_timing);
            m_timing = nullptr;
        }
        if (!m_stream) return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    void scheduleRetry() {
        if (m_retry || m_closing) return;
        timeval when{};
        gettimeofday(&when, nullptr);
        const uint64_t usec = uint64_t(when.tv_usec) + kRetryUsec;
        when.tv_sec += time_t(usec / 1'000'000);
        when.tv_usec = suseconds_t(usec % 1'000'000);
        m_retry = pa_threaded_mainloop_get_api(m_connection->loop())
                      ->time_new(pa_threaded_mainloop_get_api(m_connection->loop()), &when, &PulseStream::retry, this);
    }

    static void retry(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *userdata) {
        auto *self = static_cast<PulseStream *>(userdata);
        api->time_free(event);
        self->m_retry = nullptr;
        self->releaseStream();
        // Without the server there is nothing to come back to.
        if (pa_context_get_state(self->m_connection->context()) != PA_CONTEXT_READY) return;
        if (!self->openStream()) self->scheduleRetry();
    }

    static void stateChanged(pa_stream *stream, void *userdata) {
        auto *self = static_cast<PulseStream *>(userdata);
        if (!self->m_open || self->m_closing) return;
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY && self->m_lost && !self->m_timing) {
            // Back: read once the server has said how late its data is.
            self->m_timing = pa_stream_update_timing_info(stream, &PulseStream::timingKnown, self);
            if (!self->m_timing) timingKnown(stream, 0, self);
            return;
        }
        if (PA_STREAM_IS_GOOD(state)) return;
        if (!self->m_lost) {
            self->m_lost = true;
            // What came before the loss keeps its place; the reopened
            // stream's stamps settle anew.
            if (self->m_onChunk) self->m_settler.flush(self->m_onChunk);
            if (self->m_onFailure) {
                self->m_onFailure(pulseError("audio stream ended", pa_context_errno(self->m_connection->context())));
            }
        }
        self->scheduleRetry();
    }

    static void timingKnown(pa_stream *stream, int, void *userdata) {
        auto *self = static_cast<PulseStream *>(userdata);
        if (self->m_timing) {
            pa_operation_unref(self->m_timing);
            self->m_timing = nullptr;
        }
        if (stream != self->m_stream || pa_stream_get_state(stream) != PA_STREAM_READY) return;
        self->m_lost = false;
        self->startReading();
    }

    static void readable(pa_stream *stream, size_t, void *userdata) {
        auto *self = static_cast<PulseStream *>(userdata);
        for (;;) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
            // A hole (data lost by the server) carries no samples; the next
            // chunk's stamp places it after the gap.
            if (data && self->m_onChunk) {
                pa_usec_t latency = 0;
                int negative = 0;
                double delay = 0;
                if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
                    delay = (negative ? -1.0 : 1.0) * double(latency) / 1e6;
                } else {
                    // No timing from the server yet: at least everything still
                    // waiting to be read was captured before now.
                    const size_t waiting = pa_stream_readable_size(stream);
                    if (waiting != size_t(-1)) delay = double(waiting) / (sizeof(float) * kChannels * kRate);
                }
                AudioChunk chunk;
                chunk.samples = static_cast<const float *>(data);
                chunk.frames = int(bytes / (sizeof(float) * kChannels));
                chunk.sampleRate = kRate;
                chunk.channels = kChannels;
                chunk.captureTime = monotonicSeconds() - delay;
                self->m_settler.add(chunk, self->m_onChunk);
            }
            pa_stream_drop(stream);
        }
    }

    std::shared_ptr<PulseAudioCapture::Connection> m_connection;
    AudioCaptureBackend::ChunkHandler m_onChunk;
    AudioCaptureBackend::FailureHandler m_onFailure;
    QByteArray m_source;  // empty: the default input
    CaptureStampSettler m_settler;
    pa_stream *m_stream = nullptr;
    pa_operation *m_timing = nullptr;  // the timing asked for after a return
    pa_time_event *m_retry = nullptr;
    bool m_open = false;
    bool m_lost = false;
    bool m_closing = false;
};

}  // namespace

PulseAudioCapture::PulseAudioCapture(QByteArray server, int timeoutMs)
    : m_server(std::move(server)), m_timeoutMs(timeoutMs) {}

PulseAudioCapture::~PulseAudioCapture() = default;

std::shared_ptr<PulseAudioCapture::Connection> PulseAudioCapture::connection(AudioCaptureError *error) {
    if (m_connection && m_connection->isReady()) return m_connection;
    m_connection = Connection::connect(m_server, m_timeoutMs, error);
    return m_connection;
}

std::unique_ptr<AudioCaptureStream> PulseAudioCapture::open(const QString &source, ChunkHandler onChunk,
                                                            FailureHandler onFailure, AudioCaptureError *error) {
    AudioCaptureError ignored;
    if (!error) error = &ignored;
    auto shared = connection(error);
    if (!shared) return nullptr;
    auto stream = std::make_unique<PulseStream>(shared, std::move(onChunk), std::move(onFailure));
    pa_threaded_mainloop_lock(shared->loop());
    const bool ok = stream->connect(source, m_timeoutMs, error);
    pa_threaded_mainloop_unlock(shared->loop());
    if (!ok) return nullptr;
    return stream;
}
