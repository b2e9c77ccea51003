# The ThreadSanitizer build: the whole app (every library, the windows, the
# plugins, the app itself and the tests) configured in its own folder with
# -DQUIBRA_TSAN=ON, with clang (`make build-tsan`, `make test-tsan`). It
# reports data races between the app's threads: the editor's layer and
# redaction queues, the vault's writers and thumbnailers, the pool jobs,
# the media players' converters, the idle memory trim.
#
# Kept apart from the address sanitizer build (a process can carry one of
# the two) and from the main build's flags: this block only adds its own.
#
# Qt is not built with the sanitizer: the locks Qt takes inside its own
# libraries (the queue of posted events, the thread pool's queue) are
# invisible to it, so a result handed from a worker to the main thread
# through a queued call would look unordered. The test programs and the
# programs they start therefore load a small library
# (tests/sanitize/tsan-qt-sync.cpp, through LD_PRELOAD) that tells the
# sanitizer about those orderings at the calls into Qt that make them; what
# that can't reach is listed, each with its reason, in tests/sanitize/tsan.supp.

set(QUIBRA_TSAN_TIMEOUT_FACTOR 4)
set(QUIBRA_TSAN_ENV "")
if(NOT QUIBRA_TSAN)
  return()
endif()
if(QUIBRA_SANITIZE)
  message(FATAL_ERROR "QUIBRA_TSAN and QUIBRA_SANITIZE can't be combined: configure them in two folders")
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The ThreadSanitizer build needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()

# Line tables only: reports name file and line, the build stays quick.
add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -gline-tables-only)
add_link_options(-fsanitize=thread)

# The library that orders Qt's hand-overs for the sanitizer. Built without
# the sanitizer: every program a test starts loads it (xdotool, Python), and
# it must load where no sanitizer runtime is.
add_library(quibra_tsan_qt_sync SHARED ${PROJECT_SOURCE_DIR}/tests/sanitize/tsan-qt-sync.cpp)
target_compile_options(quibra_tsan_qt_sync PRIVATE -fno-sanitize=thread)
target_link_libraries(quibra_tsan_qt_sync PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(quibra_tsan_qt_sync PROPERTIES AUTOMOC OFF AUTORCC OFF
                      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# Every program's clone() that shares the parent's memory bypasses the
# sanitizer (see tests/sanitize/tsan-clone.cpp): linked into each executable
# itself, where it takes the place of the sanitizer's weak definition.
add_library(quibra_tsan_clone OBJECT ${PROJECT_SOURCE_DIR}/tests/sanitize/tsan-clone.cpp)
set_target_properties(quibra_tsan_clone PROPERTIES AUTOMOC OFF AUTORCC OFF)
set(executable "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
link_libraries("$<${executable}:quibra_tsan_clone>" "$<${executable}:${CMAKE_DL_LIBS}>")

# Read by every test of this build. Every report is printed (not only the
# first) and the process then ends with status 66, which fails its test.
set(QUIBRA_TSAN_ENV
    "LD_PRELOAD=${PROJECT_BINARY_DIR}/libquibra_tsan_qt_sync.so"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitize/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/sanitize/tsan.supp)
message(STATUS "ThreadSanitizer build")
