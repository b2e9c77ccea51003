#pragma once

#include <type_traits>

#include <pulse/pulseaudio.h>

// The sound server's client library is opened when it is first called, not
// at start: linked directly it brings some ten libraries (its codecs among
// them) into every start-up, while the app needs it only to check for a
// microphone, list sources and record. The functions our code calls are
// defined in PulseLibrary.cpp under their own names and forward to the
// library, so the calling code stays plain libpulse.
namespace PulseLibrary {

// The library's handle, opened on the first call (any thread); null when it
// can't be opened.
void *handle();

// What a forwarded call returns when the library can't be opened: the
// value the library itself gives for a failure.
template <typename T>
T failure() {
    if constexpr (std::is_void_v<T>) {
        return;
    } else if constexpr (std::is_same_v<T, const char *>) {
        return "the sound server's client library (libpulse.so.0) can't be opened";
    } else if constexpr (std::is_pointer_v<T>) {
        return nullptr;
    } else if constexpr (std::is_same_v<T, pa_context_state_t>) {
        return PA_CONTEXT_FAILED;
    } else if constexpr (std::is_same_v<T, pa_stream_state_t>) {
        return PA_STREAM_FAILED;
    } else if constexpr (std::is_same_v<T, pa_operation_state_t>) {
        return PA_OPERATION_CANCELLED;
    } else if constexpr (std::is_same_v<T, int>) {
        return -PA_ERR_NOTSUPPORTED;
    } else {
        return T{};
    }
}

}  // namespace PulseLibrary
