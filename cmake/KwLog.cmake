# Build conventions shared by every target of the suite.

# Symbols carry a leading underscore on i686, as -Wl,-u options must name them.
set(KW_SYMBOL_PREFIX)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KW_SYMBOL_PREFIX _)
endif()

# Hardware faults are turned into C++ exceptions at the faulting instruction;
# that only unwinds through code compiled with -fnon-call-exceptions, so all of it is.
# Code that uses the installed package is compiled the same way (Install.cmake), since its
# own faults are to be reported too.
set(KW_COMPILE_OPTIONS -fnon-call-exceptions)
# Exceptions record the call stack they were raised on. On i686 the stack is walked along the
# frame-pointer chain (as complete as DbgHelp's walk under Wine, and a thousand times faster),
# so every function keeps its frame pointer; x64 walks the unwind tables.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND KW_COMPILE_OPTIONS -fno-omit-frame-pointer)
endif()
add_compile_options(${KW_COMPILE_OPTIONS})

# A compiler cache shared by every checkout on the machine: paths below the source folder are
# made relative, and so is the compile folder recorded in the debug information, so a fresh
# clone elsewhere compiles what an earlier build of the same sources already compiled. The
# cache serves sources compiled with a precompiled header (the tests') only when it may
# leave out the time macros and the definitions made before the header, which no code here
# depends on.
find_program(KW_CCACHE ccache)
if(KW_CCACHE)
  set(_kw_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
                   CCACHE_SLOPPINESS=pch_defines,time_macros ${KW_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_kw_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_kw_launcher})
  add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
endif()
set(KW_COMPILE_DEFINITIONS UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
add_compile_definitions(${KW_COMPILE_DEFINITIONS})
set(KW_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers -Werror=return-type)

# Static runtime so that Wine needs no mingw DLL beside an executable. The DLL build
# (targets with KW_SHARED_RUNTIME: the platform and package DLLs and the executables that
# load them) shares the runtime DLLs instead: C++ exceptions and objects cross between its
# modules, and on i686 an exception only unwinds across modules that share one libgcc.
set(KW_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
set(_kw_static_runtime "$<NOT:$<BOOL:$<TARGET_PROPERTY:KW_SHARED_RUNTIME>>>")
foreach(option ${KW_STATIC_RUNTIME})
  add_link_options("$<${_kw_static_runtime}:${option}>")
endforeach()
# The DLLs and the executables that link them share one folder, as an installed program's.
set(KW_BIN_DIR ${CMAKE_BINARY_DIR}/bin)

set(KW_WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/wine-run)
set(KW_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KW_WINE_RUN} --prefix ${KW_WINEPREFIX})
set(KW_FIXTURES ${PROJECT_SOURCE_DIR}/../shared/fixtures CACHE PATH "Real-world test inputs")

# The package edition that libraries are built for unless they name one: 230, 240, 250,
# 260 or 270. Editions differ only where a component says so (src/core/Edition.h).
set(KW_EDITIONS 230 240 250 260 270)
set(KWLOG_EDITION 270 CACHE STRING "Package edition: 230, 240, 250, 260 or 270")
set_property(CACHE KWLOG_EDITION PROPERTY STRINGS ${KW_EDITIONS})

# kwlog_library(NAME SOURCES... [LIBS libs...] [EDITION e]): a static library of the suite
# or the platform. A library whose code depends on the edition is built for EDITION
# (default KWLOG_EDITION); tests of an older edition's behaviour build a second library.
function(kwlog_library name)
  cmake_parse_arguments(ARG "" "EDITION" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES KW_SUITE_LIBRARY ON)
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_compile_options(${name} PRIVATE ${KW_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(NOT ARG_EDITION)
    set(ARG_EDITION ${KWLOG_EDITION})
  endif()
  if(NOT ARG_EDITION IN_LIST KW_EDITIONS)
    message(FATAL_ERROR "${name}: unknown edition ${ARG_EDITION}")
  endif()
  target_compile_definitions(${name} PRIVATE KWLOG_EDITION=${ARG_EDITION})
endfunction()

# kwlog_interface_objects(NAME OBJECTLIB): every module that links the library NAME takes in
# the objects of OBJECTLIB (resources, which nothing would pull out of an archive), in the
# build tree and from the installed package alike. Static libraries that link NAME do not
# take them into their archive: the module linking both would get each resource twice.
function(kwlog_interface_objects name objects)
  set(module "$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,STATIC_LIBRARY>>")
  target_sources(${name} INTERFACE
                 "$<${module}:$<BUILD_INTERFACE:$<TARGET_OBJECTS:${objects}>>>"
                 "$<${module}:$<INSTALL_INTERFACE:$<TARGET_OBJECTS:KwLog::${objects}>>>")
endfunction()

# kwlog_edition_variants(NAME e...): NAME_<e> (built by the caller for edition e, in
# ascending order) are the variants of a library whose code changes between editions; each
# serves the editions above the previous variant's up to its own. NAME becomes the alias of
# the variant for KWLOG_EDITION.
function(kwlog_edition_variants name)
  set_property(GLOBAL PROPERTY KW_VARIANTS_${name} ${ARGN})
  kwlog_edition_variant(variant ${name} ${KWLOG_EDITION})
  add_library(${name} ALIAS ${variant})
endfunction()

# kwlog_edition_variant(OUT NAME EDITION): the variant of NAME that EDITION uses.
function(kwlog_edition_variant out name edition)
  get_property(variants GLOBAL PROPERTY KW_VARIANTS_${name})
  foreach(e ${variants})
    if(edition LESS_EQUAL e)
      set(${out} ${name}_${e} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${name} has no variant for edition ${edition}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/SharedLibraries.cmake)

# kwlog_executable(NAME SOURCES... [LIBS libs...] [GUI] [PACKAGE]): a Windows executable.
# PACKAGE links it against the platform DLL and the package DLL named in LIBS instead of
# the static libraries (see SharedLibraries.cmake).
function(kwlog_executable name)
  cmake_parse_arguments(ARG "GUI;PACKAGE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KW_WARNINGS})
  if(ARG_PACKAGE)
    _kwlog_package_executable(${name} ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  if(ARG_GUI)
    target_link_options(${name} PRIVATE -mwindows)
  endif()
endfunction()

# kwlog_test_precompiled_header(): kw_test_pch, the precompiled header that every test
# executable compiles with: GoogleTest, the standard library, windows.h and the platform's
# public headers, which every test reads in the same way (none of them depends on a
# definition that a test or a library sets for itself). The platform's headers take back the
# names that windows.h defines as macros, so windows.h comes first, as in the tests' sources.
# It takes a fifth of the CPU time off a build of a target without the compiler cache.
#
# GCC 12 keeps no diagnostic pragmas of the headers in a precompiled header, so the ones with
# which libstdc++ (char_traits.h) switches off these warnings around its string copies are
# lost, and the tests' short string copies would warn falsely: their users switch them off.
set(KW_TEST_PCH_OPTIONS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
function(kwlog_test_precompiled_header)
  # CMake makes a precompiled header only for a target that compiles something.
  set(source ${CMAKE_CURRENT_BINARY_DIR}/kw_test_pch.cpp)
  file(WRITE ${source} "")
  add_library(kw_test_pch OBJECT ${source})
  target_include_directories(kw_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(kw_test_pch PRIVATE ${KW_WARNINGS})
  target_link_libraries(kw_test_pch PRIVATE GTest::gtest)
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/package/KwLog.h platform_headers
       REGEX "^#include \"platform/")
  # Named as <...>, found on the include path: the header's text then names no folder of this
  # checkout, so that the compiler cache serves it to another.
  string(REGEX REPLACE "#include \"([^\"]+)\"" "<\\1>" platform_headers "${platform_headers}")
  target_precompile_headers(kw_test_pch PRIVATE <windows.h> <gtest/gtest.h> <algorithm> <atomic>
    <chrono> <cmath> <cstdint> <cstdlib> <cstring> <functional> <map> <memory> <set> <sstream>
    <stdexcept> <string> <thread> <vector> ${platform_headers})
endfunction()

# kwlog_test(NAME SOURCES... [LIBS libs...] [TIMEOUT s] [LOCKS names...] [ENV k=v...]
#            [LOCALES locale...] [FIXTURES] [PACKAGE]):
# one GoogleTest executable run by CTest under Wine. LOCKS serialises tests that share
# the display, focus or prefix-wide state (use "display", "mailclient", ...); a test that
# starts other programs takes "display" too, since they may take the foreground. LOCALES
# runs the executable once per locale (LC_ALL, which Wine's user locale follows) as
# NAME_<locale>; KW_LOCALE tells the test which one it runs under. Wine keeps the user
# locale's settings in the prefix's registry and rewrites them when a process starts under
# another locale, so every locale but en-US gets a prefix of its own (KW_PREFIX_TAG).
# FIXTURES marks an executable whose tests read the real-world corpus (KW_FIXTURES): where
# it is missing they skip (kwtest::TFixtureTest) and CTest reports the test as skipped.
# PACKAGE builds it against the DLLs, as kwlog_executable does: the choice for every test
# whose subject is not the static linkage itself, since it links in a fraction of the time.
# Every test compiles with the precompiled header of kwlog_test_precompiled_header.
function(kwlog_test name)
  cmake_parse_arguments(ARG "FIXTURES;PACKAGE" "TIMEOUT" "SOURCES;LIBS;LOCKS;ENV;LOCALES" ${ARGN})
  if(ARG_PACKAGE)
    set(ARG_UNPARSED_ARGUMENTS ${ARG_UNPARSED_ARGUMENTS} PACKAGE)
  endif()
  kwlog_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS}
                   LIBS ${ARG_LIBS} kw_testsupport GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM kw_test_pch)
  target_compile_options(${name} PRIVATE ${KW_TEST_PCH_OPTIONS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(env "KW_SOURCE_DIR=${PROJECT_SOURCE_DIR};KW_FIXTURES=${KW_FIXTURES};${ARG_ENV}")
  if(NOT ARG_LOCALES)
    _kwlog_add_test(${name} ${name} "${env};LC_ALL=en_US.UTF-8")
  endif()
  foreach(locale ${ARG_LOCALES})
    string(REGEX REPLACE "\\..*" "" tag ${locale})
    set(locale_env "${env};LC_ALL=${locale};KW_LOCALE=${locale}")
    if(NOT tag STREQUAL "en_US")
      set(locale_env "${locale_env};KW_PREFIX_TAG=${tag}")
    endif()
    _kwlog_add_test(${name}_${tag} ${name} "${locale_env}")
  endforeach()
endfunction()

function(_kwlog_add_test test exe env)
  add_test(NAME ${test} COMMAND ${exe} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
  if(ARG_LOCKS)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
  if(ARG_FIXTURES)
    set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                                            LABELS fixtures)
  endif()
endfunction()

# Map files for executables: kwlog_add_map_file(TARGET).
include(${CMAKE_CURRENT_LIST_DIR}/MapFile.cmake)

# Adds every sub-folder of the current source folder that has a CMakeLists.txt: tools,
# benchmarks and examples each live in a folder of their own.
function(kwlog_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
