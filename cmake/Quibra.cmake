# Helpers shared by every folder of the tree.

set(QUIBRA_ALL_LIBRARIES "" CACHE INTERNAL "")

# quibra_library(<name> [SOURCES files...] [EXCLUDE files...] [DEPS libs...])
# Builds one static library from the sources directly inside the calling
# folder, or from SOURCES alone; EXCLUDE leaves files of the folder to
# another library.
function(quibra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXCLUDE;DEPS;PKG" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(file ${ARG_EXCLUDE})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  endif()
  add_library(${name} STATIC ${sources})
  if(QUIBRA_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUIBRA_UNITY_BATCH})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set(QUIBRA_ALL_LIBRARIES ${QUIBRA_ALL_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# quibra_test(<name> [SOURCES files...] [LIBS libs...] [LABELS labels...] [TIMEOUT seconds])
# One CTest entry, run in its own process; offscreen unless labelled x11.
#
# A test whose main source ends with QUIBRA_TEST_MAIN (tests/testing/TestMain.h)
# is compiled into its folder's test program (quibra_test_program(), built
# once at the end of the folder), and CTest runs it as `<program> <name>`. A
# source with a main() of its own (QTEST_MAIN or a custom one) is built as a
# program of its own, as are programs added with add_executable().
#
# For a test of the folder's program, <name> is still a target: an object
# library that carries what the folder's CMakeLists.txt sets on it
# (target_compile_definitions, target_link_libraries, add_dependencies) over to
# the folder's program, and whose build builds that program.
#
# The tests of code that reads outside bytes (QUIBRA_READER_TESTS) also carry
# the label `readers`. In the sanitizer build every test is built and run, with
# its time limit raised by QUIBRA_SANITIZE_TIMEOUT_FACTOR.
function(quibra_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(name IN_LIST QUIBRA_READER_TESTS)
    list(APPEND ARG_LABELS readers)
  endif()
  if(NOT ARG_SOURCES)
    set(ARG_SOURCES ${name}.cpp)
  endif()
  quibra_test_main_source(main_source ${ARG_SOURCES})
  quibra_test_uses_shared_main(merged ${main_source})
  if(merged)
    quibra_test_program_name(program)
    get_filename_component(entry ${main_source} NAME_WE)
    # Compiled only when built by name: it builds the folder's program.
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/quibra_test_placeholder.cpp)
    if(NOT EXISTS ${placeholder})
      file(WRITE ${placeholder} "// Built in place of a test of the folder's test program.\n")
    endif()
    add_library(${name} OBJECT ${placeholder})
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON AUTOMOC OFF AUTORCC OFF
                          QUIBRA_TEST_SOURCES "${ARG_SOURCES}" QUIBRA_TEST_LIBS "${ARG_LIBS}")
    set_property(DIRECTORY APPEND PROPERTY QUIBRA_PROGRAM_TESTS ${name})
    get_property(deferred DIRECTORY PROPERTY QUIBRA_PROGRAM_DEFERRED)
    if(NOT deferred)
      set_property(DIRECTORY PROPERTY QUIBRA_PROGRAM_DEFERRED ON)
      cmake_language(DEFER CALL quibra_test_program)
    endif()
    add_test(NAME ${name} COMMAND ${program} ${entry})
  else()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    quibra_test_compile_settings(${name})
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(platform offscreen)
  if("x11" IN_LIST ARG_LABELS OR "wayland" IN_LIST ARG_LABELS)
    set(platform xcb)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(QUIBRA_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QUIBRA_SANITIZE_TIMEOUT_FACTOR}")
  elseif(QUIBRA_TSAN)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QUIBRA_TSAN_TIMEOUT_FACTOR}")
  endif()
  # The multimedia plugin is found in the build folder, where it is built.
  # Tests of the GNOME session run on its X server (Xwayland) or start the
  # real program there, which meets the same display libraries.
  set(sanitize_env ${QUIBRA_SANITIZE_ENV})
  if(platform STREQUAL "xcb" OR "wayland-gnome" IN_LIST ARG_LABELS)
    set(sanitize_env ${QUIBRA_SANITIZE_DISPLAY_ENV})
  endif()
  if(QUIBRA_TSAN)
    set(sanitize_env ${QUIBRA_TSAN_ENV})
  endif()
  set(env QT_QPA_PLATFORM=${platform} QUIBRA_TEST=1 OMP_THREAD_LIMIT=1 QUIBRA_PLUGIN_DIR=${PROJECT_BINARY_DIR}
      ${sanitize_env})
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${env}")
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

# quibra_test_command(<variable> <test name>)
# The command that runs a test declared with quibra_test(), for a second CTest
# entry of the same test (another environment, say).
function(quibra_test_command var name)
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(${var} ${name} PARENT_SCOPE)
  else()
    get_target_property(sources ${name} QUIBRA_TEST_SOURCES)
    quibra_test_main_source(main_source ${sources})
    get_filename_component(entry ${main_source} NAME_WE)
    quibra_test_program_name(program)
    set(${var} ${program} ${entry} PARENT_SCOPE)
  endif()
endfunction()

# The source holding a test's entry point: the one named after the test, else
# the first C++ source.
function(quibra_test_main_source var)
  set(found "")
  foreach(source ${ARGN})
    if(source MATCHES "\\.cpp$" AND NOT found)
      set(found ${source})
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# Whether a test source ends with QUIBRA_TEST_*MAIN rather than a main() of
# its own. Read at configure time only (a configure run per edited test would
# cost more than it saves): after a source changes from one kind to the other,
# configure again (the link fails on a missing or second main() until then).
function(quibra_test_uses_shared_main var source)
  get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(STRINGS ${path} lines REGEX "^[ \t]*QUIBRA_TEST_(GUI_|GUILESS_|APPLESS_)?MAIN[ \t]*\\(")
  if(lines)
    set(${var} ON PARENT_SCOPE)
  else()
    set(${var} OFF PARENT_SCOPE)
  endif()
endfunction()

# The folder's test program: tests/capture/vault -> tests_capture_vault.
function(quibra_test_program_name var)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${rel}" program)
  set(${var} ${program} PARENT_SCOPE)
endfunction()

# Compile settings shared by every test program.
function(quibra_test_compile_settings target)
  target_compile_options(${target} PRIVATE ${QUIBRA_TEST_COMPILE_OPTIONS}
                         "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/testing/TryTimeout.h")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    QUIBRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUIBRA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUIBRA_SCREENS_DIR="${PROJECT_BINARY_DIR}/screens")
endfunction()

# quibra_test_program()
# Called at the end of a folder's CMakeLists.txt (deferred by quibra_test()):
# one program with the folder's tests, their sources compiled in unity batches
# like the libraries', and the union of their libraries. File-local names
# (anonymous namespaces, static functions, helper classes) must therefore be
# unique within the folder.
function(quibra_test_program)
  quibra_test_program_name(program)
  get_property(tests DIRECTORY PROPERTY QUIBRA_PROGRAM_TESTS)
  set(sources ${PROJECT_SOURCE_DIR}/tests/testing/TestMain.cpp ${PROJECT_SOURCE_DIR}/tests/testing/TestMain.h)
  set(libs "")
  foreach(test ${tests})
    get_target_property(test_sources ${test} QUIBRA_TEST_SOURCES)
    foreach(source ${test_sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND sources ${path})
    endforeach()
    get_target_property(test_libs ${test} QUIBRA_TEST_LIBS)
    list(APPEND libs ${test_libs})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(REMOVE_DUPLICATES libs)
  add_executable(${program} ${sources})
  if(QUIBRA_UNITY_BUILD)
    set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUIBRA_TEST_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC takes every source of a unity unit for a header, and a test class
      # holding a lambda or a type of its file's anonymous namespace for a
      # type that other files could see differently (-Wsubobject-linkage).
      # Each test class is in one file only.
      target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # quibra_support: the stall watchdog the entry point starts on request.
  target_link_libraries(${program} PRIVATE Qt6::Test quibra_support ${libs})
  quibra_test_compile_settings(${program})
  # What the folder set on each test's target.
  foreach(test ${tests})
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES)
      get_target_property(values ${test} ${property})
      if(values)
        set_property(TARGET ${program} APPEND PROPERTY ${property} ${values})
      endif()
    endforeach()
    get_target_property(dependencies ${test} MANUALLY_ADDED_DEPENDENCIES)
    if(dependencies)
      add_dependencies(${program} ${dependencies})
    endif()
  endforeach()
  get_property(all_tests DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(test ${all_tests})
    get_target_property(test_sources ${test} QUIBRA_TEST_SOURCES)
    if(test_sources)
      add_dependencies(${test} ${program})
    endif()
  endforeach()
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
