# The DLL build. The platform DLL and the package DLLs are made of the very archives that
# the static build links, each taken in whole and exported whole (GNU ld exports every
# global symbol and the importing side resolves data through auto-import), so the public
# headers carry no import or export markers and are the same for both linkages.
#
# What crosses a DLL boundary is C++ itself: classes, strings, containers, exceptions and
# callbacks, so every module must come from the same compiler family and share its runtime
# DLLs (libstdc++, libgcc, winpthread), which this build puts beside the DLLs.

# The runtime DLLs of the compiler, copied into KW_BIN_DIR (and installed with the suite).
function(_kwlog_find_runtime_dlls out)
  set(found)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      list(APPEND found ${path})
    endif()
  endforeach()
  if(NOT found MATCHES "libstdc\\+\\+-6.dll")
    message(FATAL_ERROR "The C++ runtime DLL libstdc++-6.dll of ${CMAKE_CXX_COMPILER} is missing")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

_kwlog_find_runtime_dlls(KW_RUNTIME_DLLS)
# Without their debug information (libstdc++ shrinks from 23 MB to 4 MB), which every
# process would otherwise map at its start.
foreach(dll ${KW_RUNTIME_DLLS})
  get_filename_component(name ${dll} NAME)
  if(NOT EXISTS ${KW_BIN_DIR}/${name} OR ${dll} IS_NEWER_THAN ${KW_BIN_DIR}/${name})
    file(COPY ${dll} DESTINATION ${KW_BIN_DIR})
    execute_process(COMMAND ${CMAKE_STRIP} --strip-debug ${KW_BIN_DIR}/${name})
  endif()
endforeach()

# Links TARGET against LIBS the way a module of the DLL build must: a library that a DLL
# holds is replaced by that DLL (once), another static library of the suite is taken as
# its bare archive (its own dependencies handled the same way), anything else is linked
# as it is. So a test may name the libraries it uses, as a static test does. The suite's
# libraries are in every package edition: they stand for KW_LINKED_PACKAGE, the package
# DLL that the caller links.
function(_kwlog_link_shared target)
  foreach(lib ${ARGN})
    if(NOT TARGET ${lib})
      target_link_libraries(${target} PRIVATE ${lib})
      continue()
    endif()
    get_target_property(real ${lib} ALIASED_TARGET)
    if(real)
      set(lib ${real})
    endif()
    get_property(dll GLOBAL PROPERTY KW_DLL_OF_${lib})
    if(dll STREQUAL "PACKAGE")
      set(dll ${KW_LINKED_PACKAGE})
    endif()
    get_target_property(suite ${lib} KW_SUITE_LIBRARY)
    if(dll)
      if(NOT dll STREQUAL target)
        target_link_libraries(${target} PRIVATE ${dll})
      endif()
    elseif(suite)
      target_link_libraries(${target} PRIVATE $<TARGET_FILE:${lib}>)
      add_dependencies(${target} ${lib})
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      if(deps)
        _kwlog_link_shared(${target} ${deps})
      endif()
    else()
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
endfunction()

# kwlog_shared_library(NAME ARCHIVES libs... [SOURCES...] [LIBS libs...] [PACKAGE]): the
# DLL NAME.dll in KW_BIN_DIR holding the whole of ARCHIVES (static libraries, in the order
# given) and SOURCES; what the archives need from other DLLs comes from those DLLs. The
# archives' exported compile definitions become the DLL's, so a header used with the DLL
# reads as it does with the archive. PACKAGE marks an edition of the package. The target's
# property KW_ARCHIVES lists the archives, for the static install of the same code.
function(kwlog_shared_library name)
  cmake_parse_arguments(ARG "PACKAGE" "" "SOURCES;ARCHIVES;LIBS" ${ARGN})
  set(holder ${name})
  if(ARG_PACKAGE)
    set(holder PACKAGE)
    set(KW_LINKED_PACKAGE ${name})
  endif()
  add_library(${name} SHARED ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE CXX KW_SHARED_RUNTIME ON
                        KW_PACKAGE_DLL ${ARG_PACKAGE} RUNTIME_OUTPUT_DIRECTORY ${KW_BIN_DIR}
                        KW_ARCHIVES "${ARG_ARCHIVES}")
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_compile_options(${name} PRIVATE ${KW_WARNINGS})
  set(whole)
  foreach(archive ${ARG_ARCHIVES})
    set_property(GLOBAL PROPERTY KW_DLL_OF_${archive} ${holder})
    list(APPEND whole $<TARGET_FILE:${archive}>)
    add_dependencies(${name} ${archive})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${archive}>)
    get_target_property(defs ${archive} INTERFACE_COMPILE_DEFINITIONS)
    if(defs)
      target_compile_definitions(${name} INTERFACE ${defs})
    endif()
  endforeach()
  target_link_options(${name} PRIVATE -Wl,--export-all-symbols
                      -Wl,--whole-archive ${whole} -Wl,--no-whole-archive)
  foreach(archive ${ARG_ARCHIVES})
    get_target_property(deps ${archive} INTERFACE_LINK_LIBRARIES)
    if(deps)
      _kwlog_link_shared(${name} ${deps})
    endif()
  endforeach()
  _kwlog_link_shared(${name} ${ARG_LIBS})
endfunction()

# The executable NAME of kwlog_executable(... PACKAGE): in KW_BIN_DIR with the DLLs, on the
# shared runtime, linked against the platform DLL and LIBS as _kwlog_link_shared says; the
# suite's libraries stand for the package DLL that LIBS names, else KWLOG_EDITION's.
function(_kwlog_package_executable name)
  set_target_properties(${name} PROPERTIES KW_SHARED_RUNTIME ON
                        RUNTIME_OUTPUT_DIRECTORY ${KW_BIN_DIR})
  set(KW_LINKED_PACKAGE KwLogRun${KWLOG_EDITION})
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      get_target_property(is_package ${lib} KW_PACKAGE_DLL)
      if(is_package)
        set(KW_LINKED_PACKAGE ${lib})
      endif()
    endif()
  endforeach()
  _kwlog_link_shared(${name} ${ARGN} KwPlatform)
endfunction()
