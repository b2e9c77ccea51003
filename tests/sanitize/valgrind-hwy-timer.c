/* Loaded into programs run under valgrind by scripts/memory-walk.
 *
 * The SIMD library under the media libraries (libhwy, through libjxl and
 * FFmpeg) measures its timer's resolution with RDTSCP as it loads, an
 * instruction valgrind 3.19 does not know: the program would end with
 * SIGILL the moment FFmpeg is loaded (a recording, the trim window). This
 * stands in for that one function (hwy::platform::TimerResolution(), called
 * through the library's own symbol table, so a preloaded definition takes
 * its place); its result only serves the library's benchmarks. */

unsigned long _ZN3hwy8platform15TimerResolutionEv(void) {
    return 1;
}
