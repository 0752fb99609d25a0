# kwlog_add_map_file(TARGET): after TARGET (an executable or a DLL) is linked, writes NAME.map beside
# it, the detailed map file that TKwMapFile reads. Line numbers need debug information (-g;
# the default RelWithDebInfo build has it); without it units and procedures still resolve.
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
endfunction()
