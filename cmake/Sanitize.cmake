# The sanitizer build: the whole app (every library, the windows, the plugins,
# the app itself and every test) configured in its own folder with
# -DQUIBRA_SANITIZE=ON (clang when installed, for libFuzzer).
#
# Optimised lightly (-O1) with line tables only: the build stays quick and
# reports still name file and line. Every report aborts the process
# (-fno-sanitize-recover), so any finding fails its test.

# Every library, plugin and test program is built here, and every test runs
# (`make test-asan`, the x11 and Wayland ones in their sessions). The
# sanitizers slow the code down two to four times: each test's time limit is
# raised by this factor (its waits for windows and processes already allow a
# busy machine's time).
set(QUIBRA_SANITIZE_TIMEOUT_FACTOR 3)

# The tests of the code that reads bytes from outside the process (parsers,
# the stores' files, the upload readers and the service's replies): they carry
# the label `readers` in every build, and run beside the window tests when CI
# runs the sanitizer build's subset.
set(QUIBRA_READER_TESTS
    # stores and readers of the capture vault
    tst_capture_png tst_png_reduced_reader tst_capture_history_record tst_capture_history_store
    tst_capture_history_operations tst_capture_history_edits tst_capture_history_sync tst_capture_relocation_crash
    # uploads: the service's replies, the readers and writers of the uploads,
    # the resume points and the sync queue
    tst_service_reply tst_token_exchange tst_upload_readers tst_http_response_reader tst_http_upload_connection
    tst_tus_uploader tst_direct_video_upload tst_metadata_sync tst_video_upload_commands tst_video_upload_texts
    tst_hostile_answers
    # the instance socket's runtime folder and the desktop's shortcut lists
    tst_runtime_folder tst_gnome_keybindings
    # settings, the command line, the update feed
    tst_settings tst_updates tst_launch_arguments
    # the editor's stored edits and styles
    tst_editor_values tst_tool_style_store tst_editor_model
    # the stitching of scroll frames
    tst_scroll_stitch tst_quibra_stitch
    # the shared helpers every reader uses, and the test entry every test
    # program here runs through
    tst_support tst_test_entry)

set(QUIBRA_FUZZ_ENGINE replay)
set(QUIBRA_SANITIZE_ENV "")
set(QUIBRA_SANITIZE_DISPLAY_ENV "")
set(QUIBRA_SANITIZE_WEB_ENV "")
set(QUIBRA_SANITIZE_VIDEO_LSAN "")
# Whether C++ libraries loaded at first use (quibra_lazy_link CXX_TYPES) must
# be linked at start instead.
set(QUIBRA_SANITIZE_LINKS_CXX_TYPES OFF)
if(NOT QUIBRA_SANITIZE)
  return()
endif()

set(sanitizers address,undefined)
add_compile_options(-fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=${sanitizers})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-gline-tables-only)
  # Qt is not built with the sanitizers: calls into it through function
  # pointers of its own types look mismatched to -fsanitize=function.
  add_compile_options(-fno-sanitize=function)
  # No dynamic-type check on calls to the libraries loaded at first use: it
  # would need their type information at start (see the list).
  add_compile_options(-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitize-lazy-types.txt)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  check_cxx_source_compiles(
    "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }"
    QUIBRA_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(QUIBRA_HAVE_LIBFUZZER)
    # Coverage feedback from every library the fuzz targets call into.
    add_compile_options(-fsanitize=fuzzer-no-link)
    set(QUIBRA_FUZZ_ENGINE libfuzzer)
  endif()
else()
  add_compile_options(-g1)
  # GCC has no per-type exception from the dynamic-type check, which refers
  # to the type information of every class it checks.
  set(QUIBRA_SANITIZE_LINKS_CXX_TYPES ON)
endif()
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1" CACHE STRING "" FORCE)

# Read by every test of this build. Leaks are reported too; the suppressions
# name only allocations made inside system libraries. An abort (a failed
# assertion in a system library, a pure virtual call, std::terminate) is
# reported with its stack like any other finding (handle_abort).
set(QUIBRA_SANITIZE_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1:handle_abort=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitize/lsan.supp:print_suppressions=0")
# Tests on a display: libxkbcommon-x11 (not built with the sanitizers)
# copies key names out of X replies with strndup() and a length, from buffers
# without a final NUL, which strict string checks report at every start-up.
# Their leak rules add those of lsan-display.supp (Qt Multimedia's FFmpeg
# backend plays videos there).
file(READ ${PROJECT_SOURCE_DIR}/tests/sanitize/lsan.supp lsan_rules)
file(READ ${PROJECT_SOURCE_DIR}/tests/sanitize/lsan-display.supp lsan_display_rules)
file(WRITE ${PROJECT_BINARY_DIR}/lsan-display.supp "${lsan_rules}${lsan_display_rules}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/sanitize/lsan.supp
                                                               ${PROJECT_SOURCE_DIR}/tests/sanitize/lsan-display.supp)
set(QUIBRA_SANITIZE_DISPLAY_ENV ${QUIBRA_SANITIZE_ENV})
list(TRANSFORM QUIBRA_SANITIZE_DISPLAY_ENV REPLACE "strict_string_checks=1" "strict_string_checks=0")
list(TRANSFORM QUIBRA_SANITIZE_DISPLAY_ENV REPLACE "suppressions=[^:]*lsan.supp"
                                                   "suppressions=${PROJECT_BINARY_DIR}/lsan-display.supp")
# The same leak rules for an offscreen test that plays videos (appended to its
# environment).
set(QUIBRA_SANITIZE_VIDEO_LSAN ${QUIBRA_SANITIZE_DISPLAY_ENV})
list(FILTER QUIBRA_SANITIZE_VIDEO_LSAN INCLUDE REGEX "^LSAN_OPTIONS=")
# Tests that host Qt WebEngine: its Chromium frees some of its own objects
# through a base of another size (sized delete), which the mismatch check
# reports inside the engine on every page closed, and leaves its
# process-wide objects to the end of the process by design (dozens of leak
# reports inside the engine): neither is checked there.
set(QUIBRA_SANITIZE_WEB_ENV ${QUIBRA_SANITIZE_DISPLAY_ENV})
list(TRANSFORM QUIBRA_SANITIZE_WEB_ENV REPLACE "^ASAN_OPTIONS=detect_leaks=1:"
                                               "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:")
message(STATUS "Sanitizer build; fuzz engine: ${QUIBRA_FUZZ_ENGINE}")
