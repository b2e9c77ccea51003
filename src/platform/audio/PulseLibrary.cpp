#include "platform/audio/PulseLibrary.h"

#include "support/LibraryLoadGate.h"

#include <dlfcn.h>

namespace PulseLibrary {

void *handle() {
    // Stays open for the rest of the run; threads of the library may
    // outlive any one caller. Its dependencies are many (D-Bus, the sound
    // file codecs): thread starts asked meanwhile are handed to the loading
    // thread instead of waiting for the loader.
    static void *const library = [] {
        void *loaded = nullptr;
        LibraryLoadGate::shared().load([&loaded] { loaded = dlopen("libpulse.so.0", RTLD_LAZY | RTLD_LOCAL); });
        return loaded;
    }();
    return library;
}

}  // namespace PulseLibrary

// One forwarding definition per libpulse function the app calls; each
// looks its target up once.
#define QUIBRA_PULSE_FORWARD(type, name, parameters, arguments)                                           \
    extern "C" type name parameters {                                                                     \
        using Function = type(*) parameters;                                                              \
        static const auto target = PulseLibrary::handle()                                                 \
                                       ? reinterpret_cast<Function>(dlsym(PulseLibrary::handle(), #name)) \
                                       : Function(nullptr);                                               \
        if (!target) return PulseLibrary::failure<type>();                                                \
        return target arguments;                                                                          \
    }

QUIBRA_PULSE_FORWARD(int, pa_context_connect,
                     (pa_context * c, const char *server, pa_context_flags_t flags, const pa_spawn_api *api),
                     (c, server, flags, api))
QUIBRA_PULSE_FORWARD(void, pa_context_disconnect, (pa_context * c), (c))
QUIBRA_PULSE_FORWARD(int, pa_context_errno, (const pa_context *c), (c))
QUIBRA_PULSE_FORWARD(pa_operation *, pa_context_get_source_info_list,
                     (pa_context * c, pa_source_info_cb_t cb, void *userdata), (c, cb, userdata))
QUIBRA_PULSE_FORWARD(pa_operation *, pa_context_get_server_info,
                     (pa_context * c, pa_server_info_cb_t cb, void *userdata), (c, cb, userdata))
QUIBRA_PULSE_FORWARD(pa_operation *, pa_context_get_sink_info_by_name,
                     (pa_context * c, const char *name, pa_sink_info_cb_t cb, void *userdata), (c, name, cb, userdata))
QUIBRA_PULSE_FORWARD(pa_operation *, pa_context_get_source_info_by_name,
                     (pa_context * c, const char *name, pa_source_info_cb_t cb, void *userdata),
                     (c, name, cb, userdata))
QUIBRA_PULSE_FORWARD(pa_context_state_t, pa_context_get_state, (const pa_context *c), (c))
QUIBRA_PULSE_FORWARD(pa_context *, pa_context_new, (pa_mainloop_api * mainloop, const char *name), (mainloop, name))
QUIBRA_PULSE_FORWARD(void, pa_context_unref, (pa_context * c), (c))
QUIBRA_PULSE_FORWARD(int, pa_mainloop_dispatch, (pa_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(void, pa_mainloop_free, (pa_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(pa_mainloop_api *, pa_mainloop_get_api, (pa_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(pa_mainloop *, pa_mainloop_new, (), ())
QUIBRA_PULSE_FORWARD(int, pa_mainloop_poll, (pa_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(int, pa_mainloop_prepare, (pa_mainloop * m, int timeout), (m, timeout))
QUIBRA_PULSE_FORWARD(void, pa_operation_cancel, (pa_operation * o), (o))
QUIBRA_PULSE_FORWARD(pa_operation_state_t, pa_operation_get_state, (const pa_operation *o), (o))
QUIBRA_PULSE_FORWARD(void, pa_operation_unref, (pa_operation * o), (o))
QUIBRA_PULSE_FORWARD(int, pa_stream_connect_record,
                     (pa_stream * s, const char *dev, const pa_buffer_attr *attr, pa_stream_flags_t flags),
                     (s, dev, attr, flags))
QUIBRA_PULSE_FORWARD(int, pa_stream_disconnect, (pa_stream * s), (s))
QUIBRA_PULSE_FORWARD(int, pa_stream_drop, (pa_stream * p), (p))
QUIBRA_PULSE_FORWARD(int, pa_stream_get_latency, (pa_stream * s, pa_usec_t *r_usec, int *negative),
                     (s, r_usec, negative))
QUIBRA_PULSE_FORWARD(pa_stream_state_t, pa_stream_get_state, (const pa_stream *p), (p))
QUIBRA_PULSE_FORWARD(pa_stream *, pa_stream_new,
                     (pa_context * c, const char *name, const pa_sample_spec *ss, const pa_channel_map *map),
                     (c, name, ss, map))
QUIBRA_PULSE_FORWARD(int, pa_stream_peek, (pa_stream * p, const void **data, size_t *nbytes), (p, data, nbytes))
QUIBRA_PULSE_FORWARD(size_t, pa_stream_readable_size, (const pa_stream *p), (p))
QUIBRA_PULSE_FORWARD(void, pa_stream_set_read_callback, (pa_stream * p, pa_stream_request_cb_t cb, void *userdata),
                     (p, cb, userdata))
QUIBRA_PULSE_FORWARD(void, pa_stream_set_state_callback, (pa_stream * s, pa_stream_notify_cb_t cb, void *userdata),
                     (s, cb, userdata))
QUIBRA_PULSE_FORWARD(void, pa_stream_unref, (pa_stream * s), (s))
QUIBRA_PULSE_FORWARD(pa_operation *, pa_stream_update_timing_info,
                     (pa_stream * p, pa_stream_success_cb_t cb, void *userdata), (p, cb, userdata))
QUIBRA_PULSE_FORWARD(const char *, pa_strerror, (int error), (error))
QUIBRA_PULSE_FORWARD(void, pa_threaded_mainloop_free, (pa_threaded_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(pa_mainloop_api *, pa_threaded_mainloop_get_api, (pa_threaded_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(void, pa_threaded_mainloop_lock, (pa_threaded_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(pa_threaded_mainloop *, pa_threaded_mainloop_new, (), ())
QUIBRA_PULSE_FORWARD(int, pa_threaded_mainloop_start, (pa_threaded_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(void, pa_threaded_mainloop_stop, (pa_threaded_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(void, pa_threaded_mainloop_unlock, (pa_threaded_mainloop * m), (m))
QUIBRA_PULSE_FORWARD(size_t, pa_usec_to_bytes, (pa_usec_t t, const pa_sample_spec *spec), (t, spec))
