#pragma once

// Whether this test program runs under the address sanitizer, for the few
// checks whose own measure it changes: it keeps freed blocks resident in its
// quarantine, and its allocator's own work can hold a thread up for
// hundreds of milliseconds on a busy machine.

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizer = false;
#endif
