# Helpers shared by every folder of the tree.

set(QUIBRA_ALL_LIBRARIES "" CACHE INTERNAL "")

# quibra_library(<name> [DEPS libs...])
# Builds one static library from the sources directly inside the calling folder.
function(quibra_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  if(QUIBRA_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUIBRA_UNITY_BATCH})
  endif()
  if(QUIBRA_SANITIZE)
    # Only what the selected tests link is built.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set(QUIBRA_ALL_LIBRARIES ${QUIBRA_ALL_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# quibra_test(<name> SOURCES files... LIBS libs... [LABELS labels...])
# One Qt Test executable per test file; tests run offscreen unless labelled x11.
#
# In the sanitizer build, tests carrying a label of QUIBRA_SANITIZE_SKIP_LABELS
# (a real display, keyring or sound server, whose timing the sanitizers'
# slowdown would disturb) are not built, and ctest lists them as disabled.
function(quibra_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  set(skipped OFF)
  if(QUIBRA_SANITIZE)
    foreach(label ${ARG_LABELS})
      if(label IN_LIST QUIBRA_SANITIZE_SKIP_LABELS)
        set(skipped ON)
      endif()
    endforeach()
  endif()
  if(NOT ARG_SOURCES)
    set(ARG_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(skipped)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${QUIBRA_TEST_COMPILE_OPTIONS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUIBRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUIBRA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUIBRA_SCREENS_DIR="${PROJECT_BINARY_DIR}/screens")
  add_test(NAME ${name} COMMAND ${name})
  set(platform offscreen)
  if("x11" IN_LIST ARG_LABELS)
    set(platform xcb)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env QT_QPA_PLATFORM=${platform} QUIBRA_TEST=1 OMP_THREAD_LIMIT=1 ${QUIBRA_SANITIZE_ENV})
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${env}"
    DISABLED ${skipped})
  if("audio" IN_LIST ARG_LABELS)
    # One sound server serves every audio test, and its sine source renders
    # two seconds ahead for all its clients at once: a client that comes or
    # goes makes it start a new block, which tears another test's stream.
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK sound-server)
  endif()
  if(platform STREQUAL "xcb" OR "dbus" IN_LIST ARG_LABELS)
    # One session bus serves every test, and the tests that play the
    # desktop's notification service count the notices they receive: x11 and
    # dbus tests run the real app or its services, which send some.
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK session-notifications)
  endif()
  if(platform STREQUAL "xcb")
    # One display and one window manager serve every x11 test: tests that
    # check focus, stacking or injected keys must not run side by side.
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK x11-display)
  endif()
endfunction()

# quibra_bench(<name> SOURCES files... LIBS libs...)
function(quibra_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  # Built by `make bench` (the benches target) only: the tests don't run them.
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_compile_options(${name} PRIVATE -O2)
  set_property(GLOBAL APPEND PROPERTY QUIBRA_BENCHES ${name})
endfunction()
