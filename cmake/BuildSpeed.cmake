# Build-time settings: the linker, the amount of debug information and
# unity builds. They change how fast the tree builds, never what it does.

# lld links the ~160 programs of the tree (tests, fuzzers, benches, the app)
# several times faster than the default BFD linker.
option(QUIBRA_FAST_LINKER "Link with lld when it is installed" ON)
if(QUIBRA_FAST_LINKER)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld)
  check_cxx_source_compiles("int main() { return 0; }" QUIBRA_HAVE_LLD)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(QUIBRA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Debug information of the optimised build: "lines" (file, line and function
# names: what a backtrace or a profiler needs) is the default; "full" adds
# variables and types for stepping through in a debugger, at about a third
# more compile time and several times the link time.
set(QUIBRA_DEBUG_INFO lines CACHE STRING "Debug information in RelWithDebInfo builds: lines or full")
set_property(CACHE QUIBRA_DEBUG_INFO PROPERTY STRINGS lines full)
if(QUIBRA_DEBUG_INFO STREQUAL "lines" AND NOT QUIBRA_SANITIZE)
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
endif()


# Unity builds: each library, and each folder's test program, is compiled as
# one unit, so the Qt and project headers its files share are parsed once
# instead of once per file (the parse, several seconds, is most of a unit's
# cost). Names private to a file (anonymous namespaces, static functions)
# must therefore be unique within their library or test folder.
# QUIBRA_UNITY_BATCH=N compiles N files per unit instead (0: all in one);
# QUIBRA_UNITY_BUILD=OFF compiles file by file.
option(QUIBRA_UNITY_BUILD "Compile each library's sources as one unit" ON)
set(QUIBRA_UNITY_BATCH 0 CACHE STRING "Sources per unity unit (0: a whole library in one)")
set(QUIBRA_TEST_UNITY_BATCH ${QUIBRA_UNITY_BATCH} CACHE STRING "Test sources per unity unit (0: a folder in one)")

# Test programs are compiled without optimisation: they are parsed and
# instantiated heavily (Qt Test, JSON) but run little code of their own, and
# the libraries they test keep their optimisation.
set(QUIBRA_TEST_COMPILE_OPTIONS "")
if(NOT QUIBRA_SANITIZE)
  set(QUIBRA_TEST_COMPILE_OPTIONS -O0)
endif()

# Sets AUTOMOC_EXECUTABLE to `moc` on every target of `dir` and the
# folders below it that runs moc.
function(quibra_use_lean_moc dir moc)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${moc})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quibra_use_lean_moc(${subdir} ${moc})
  endforeach()
endfunction()
