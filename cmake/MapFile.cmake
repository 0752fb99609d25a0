# kwlog_add_map_file(TARGET): after TARGET (an executable or a DLL) is linked, writes NAME.map
# beside it, the detailed map file that TKwMapFile reads. Line numbers need debug information
# (-g; the default RelWithDebInfo build has it); without it units and procedures still
# resolve, and the configure step warns.
# The suite's build and the installed package (KwLogConfig.cmake) both include this file; the
# generator lies beside it, the binutils are those of the toolchain file's KW_TRIPLET.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(kwlog_add_map_file target)
  if(NOT KW_TRIPLET)
    message(FATAL_ERROR "kwlog_add_map_file: KW_TRIPLET is needed; it is set by the toolchain "
                        "files toolchain-win64.cmake and toolchain-win32.cmake")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY)$")
    message(FATAL_ERROR "kwlog_add_map_file: ${target} is neither an executable nor a DLL")
  endif()
  set(map $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MapFileGen.py
            --objdump ${KW_TRIPLET}-objdump --cxxfilt ${KW_TRIPLET}-c++filt
            $<TARGET_FILE:${target}> ${map}
    COMMENT "Writing map file of ${target}"
    VERBATIM)
  # Checked once the folder is configured, so that options given after this call count.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _kwlog_check_line_info [[${target}]])")
endfunction()

# Warns when TARGET's C++ sources are compiled without debug information, so that the lines
# its map file would carry are missing. The last -g option given decides, as for the compiler.
function(_kwlog_check_line_info target)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    return()
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  get_directory_property(dir_options COMPILE_OPTIONS)
  get_target_property(target_options ${target} COMPILE_OPTIONS)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  set(debug OFF)
  foreach(flag ${flags} ${dir_options} ${target_options})
    if(flag MATCHES "^-g(gdb|dwarf-?[0-9]*)?([0-3]?)$")
      if(CMAKE_MATCH_2 STREQUAL "0")
        set(debug OFF)
      else()
        set(debug ON)
      endif()
    endif()
  endforeach()
  if(debug)
    return()
  endif()
  set(build_type "without a build type")
  if(CMAKE_BUILD_TYPE)
    set(build_type "as ${CMAKE_BUILD_TYPE}")
  endif()
  message(WARNING "kwlog_add_map_file(${target}): built ${build_type}, ${target} has no debug "
                  "information, so its exception reports name no source lines (\"Line No\"). "
                  "Configure with -DCMAKE_BUILD_TYPE=RelWithDebInfo (or Debug), or compile "
                  "${target} with -g.")
endfunction()
