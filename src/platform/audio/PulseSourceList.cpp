#include "platform/audio/PulseSourceList.h"

#include "platform/audio/PulseMainLoop.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <functional>

namespace PulseSourceList {

namespace {

using Clock = PulseMainLoop::Clock;
using PulseMainLoop::iterateUntil;

struct Listing {
    QList<Source> sources;
    bool done = false;
};

void onSource(pa_context *, const pa_source_info *info, int eol, void *data) {
    auto *listing = static_cast<Listing *>(data);
    if (eol != 0) {
        listing->done = true;
        return;
    }
    if (!info || info->monitor_of_sink != PA_INVALID_INDEX) return;
    const QString name = QString::fromUtf8(info->name);
    const QString description = info->description ? QString::fromUtf8(info->description) : QString();
    listing->sources.append({name, description.isEmpty() ? name : description});
}

}  // namespace

Result inputSources(const QByteArray &server, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Result result;
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Quibra device list");
    const auto settled = [&] {
        const pa_context_state_t s = pa_context_get_state(context);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    };
    if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) <
            0 ||
        !iterateUntil(loop, deadline, settled) || pa_context_get_state(context) != PA_CONTEXT_READY) {
        result.cause = QStringLiteral("no sound server (pulse:%1)").arg(pa_context_errno(context));
    } else {
        Listing listing;
        pa_operation *op = pa_context_get_source_info_list(context, onSource, &listing);
        if (!op) {
            result.cause = QStringLiteral("source list refused (pulse:%1)").arg(pa_context_errno(context));
        } else {
            if (!iterateUntil(loop, deadline, [&] { return listing.done; })) {
                result.cause = QStringLiteral("source list did not arrive in %1 ms").arg(timeoutMs);
                pa_operation_cancel(op);
            } else {
                result.sources = std::move(listing.sources);
            }
            pa_operation_unref(op);
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
}

}  // namespace PulseSourceList
