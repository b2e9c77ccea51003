#pragma once

// Whether this test program runs under a sanitizer, for the few checks
// whose own measure it changes. The address sanitizer keeps freed blocks
// resident in its quarantine, and its allocator's own work can hold a
// thread up for hundreds of milliseconds on a busy machine; the thread
// sanitizer keeps shadow memory beside every block and slows every memory
// access several times.

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kThreadSanitizer = __has_feature(thread_sanitizer);
#else
inline constexpr bool kThreadSanitizer = false;
#endif

// Either of the two: timings stretch, memory figures don't tell.
inline constexpr bool kSanitizer = kAddressSanitizer || kThreadSanitizer;
