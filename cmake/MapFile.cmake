# kwlog_add_map_file(TARGET): after TARGET (an executable or a DLL) is linked, writes NAME.map beside
# it, the detailed map file that TKwMapFile reads. Line numbers need debug information (-g;
# the default RelWithDebInfo build has it); without it units and procedures still resolve.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KW_MAPFILE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/MapFileGen.py)

function(kwlog_add_map_file target)
  if(NOT KW_TRIPLET)
    message(FATAL_ERROR "kwlog_add_map_file: KW_TRIPLET (set by the toolchain file) is needed")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY)$")
    message(FATAL_ERROR "kwlog_add_map_file: ${target} is neither an executable nor a DLL")
  endif()
  set(map $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${KW_MAPFILE_GENERATOR}
            --objdump ${KW_TRIPLET}-objdump --cxxfilt ${KW_TRIPLET}-c++filt
            $<TARGET_FILE:${target}> ${map}
    COMMENT "Writing map file of ${target}"
    VERBATIM)
endfunction()
