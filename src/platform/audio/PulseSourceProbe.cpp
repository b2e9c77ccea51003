#include "platform/audio/PulseSourceProbe.h"

#include "platform/audio/PulseMainLoop.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <chrono>
#include <functional>

namespace PulseSourceProbe {

namespace {

using Clock = PulseMainLoop::Clock;
using PulseMainLoop::iterateUntil;

QString pulseCause(const char *what, int error) {
    return QStringLiteral("%1 (pulse:%2 %3)")
        .arg(QLatin1String(what))
        .arg(error)
        .arg(QString::fromUtf8(pa_strerror(error)));
}

}  // namespace

Result openDefaultSource(const QByteArray &server, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Result result;
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Quibra permission check");
    pa_stream *stream = nullptr;

    const auto contextSettled = [&] {
        const pa_context_state_t s = pa_context_get_state(context);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    };
    if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) <
        0) {
        result.cause = pulseCause("no sound server", pa_context_errno(context));
    } else if (!iterateUntil(loop, deadline, contextSettled)) {
        result.cause = QStringLiteral("sound server did not answer in %1 ms").arg(timeoutMs);
    } else if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        result.cause = pulseCause("no sound server", pa_context_errno(context));
    } else {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 1};
        stream = pa_stream_new(context, "permission check", &spec, nullptr);
        const auto streamSettled = [&] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        };
        if (!stream || pa_stream_connect_record(stream, nullptr, nullptr, PA_STREAM_NOFLAGS) < 0) {
            result.cause = pulseCause("recording refused", pa_context_errno(context));
        } else if (!iterateUntil(loop, deadline, streamSettled)) {
            result.cause = QStringLiteral("recording stream did not open in %1 ms").arg(timeoutMs);
        } else if (pa_stream_get_state(stream) != PA_STREAM_READY) {
            result.cause = pulseCause("no audio input opens", pa_context_errno(context));
        } else {
            result.granted = true;
        }
    }

    if (stream) {
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
}

}  // namespace PulseSourceProbe
