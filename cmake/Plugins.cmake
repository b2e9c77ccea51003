# Plugin libraries: code with heavy dependencies that the app loads at first
# use (dlopen), so that start-up maps none of it. They are written to one
# folder of the build tree, which the loaders also search, so the app, the
# tests and the benches find them wherever they run from.
set(QUIBRA_PLUGIN_OUTPUT_DIR ${PROJECT_BINARY_DIR}/plugins)

# quibra_plugin(<name> SOURCES files... LIBS libs...)
# A shared module exporting only what its sources mark visible; the symbols
# of the static libraries it links stay inside it.
function(quibra_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${QUIBRA_PLUGIN_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--as-needed -Wl,--exclude-libs,ALL -Wl,-z,lazy)
endfunction()

# quibra_lazy_link(<target> NAME <name> LIBRARIES sonames... FUNCTIONS names...)
# Links <target> to shared libraries that are loaded when one of FUNCTIONS is
# first called instead of at process start (see LazyLink.cpp.in): <target>
# gets a definition of each function that loads LIBRARIES and jumps on.
# Callers link <target> only; a function missing from the list fails the link
# with its name. x86-64 only; elsewhere <target> links the libraries as usual
# (LINK_TARGET). CXX_TYPES marks a C++ library: the sanitizer build's checks
# of dynamic types refer to its classes' type information, which only a real
# link provides; clang leaves those checks out for the types listed in
# cmake/sanitize-lazy-types.txt, a GCC sanitizer build links the library as
# usual.
function(quibra_lazy_link target)
  cmake_parse_arguments(ARG "CXX_TYPES" "NAME;LINK_TARGET" "LIBRARIES;FUNCTIONS" ${ARGN})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" OR (ARG_CXX_TYPES AND QUIBRA_SANITIZE_LINKS_CXX_TYPES))
    target_link_libraries(${target} PUBLIC ${ARG_LINK_TARGET})
    return()
  endif()
  set(LAZY_NAME ${ARG_NAME})
  set(LAZY_STUBS "")
  set(LAZY_SLOTS "")
  set(names "")
  set(index 0)
  foreach(fn ${ARG_FUNCTIONS})
    math(EXPR offset "${index} * 8")
    string(APPEND LAZY_STUBS
      "    .p2align 4\n    .globl ${fn}\n    .hidden ${fn}\n    .type ${fn}, @function\n${fn}:\n"
      "    jmp *quibra_lazy_${ARG_NAME}_slots+${offset}(%rip)\n"
      ".Lresolve_${fn}:\n    movl \$${index}, %r11d\n    jmp quibra_lazy_${ARG_NAME}_thunk\n")
    string(APPEND LAZY_SLOTS "    .quad .Lresolve_${fn}\n")
    list(APPEND names "\"${fn}\"")
    math(EXPR index "${index} + 1")
  endforeach()
  list(JOIN names ", " LAZY_FUNCTION_NAMES)
  set(libraries "")
  foreach(lib ${ARG_LIBRARIES})
    list(APPEND libraries "\"${lib}\"")
  endforeach()
  list(JOIN libraries ", " LAZY_LIBRARIES)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/lazy_${ARG_NAME}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/LazyLink.cpp.in ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_AUTOMOC ON)
  target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS} quibra_support)
endfunction()
