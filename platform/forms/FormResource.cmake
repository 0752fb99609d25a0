# kwlog_add_form_resource(TARGET DFMFILE CLASSNAME): compiles the text form file DFMFILE
# into TARGET's resources as the binary form (RT_RCDATA) named CLASSNAME in upper case,
# which TCustomForm reads when a form of that class is created. The conversion runs the
# tool KwLog::kwformconv (the suite's own target in its build, the installed tool in a
# project that found the package) under CMAKE_CROSSCOMPILING_EMULATOR (Wine); the resource
# compiler is windres (the project enables the RC language).
function(kwlog_add_form_resource target dfm classname)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT RC IN_LIST languages)
    message(FATAL_ERROR "kwlog_add_form_resource: the RC language is needed to compile the form "
                        "into ${target}: project(... RC) or enable_language(RC)")
  endif()
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "kwlog_add_form_resource: CMAKE_CROSSCOMPILING_EMULATOR is needed to run "
                        "kwformconv, e.g. \"scripts/wine-run;--prefix;DIR\" or \"wine\"")
  endif()
  get_filename_component(dfm_abs ${dfm} ABSOLUTE)
  string(TOUPPER ${classname} resname)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/forms/${target})
  set(bin ${dir}/${resname}.bin)
  set(rc ${dir}/${resname}.rc)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${bin}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:KwLog::kwformconv>
            --to-binary Z:${dfm_abs} Z:${bin}
    DEPENDS ${dfm_abs} KwLog::kwformconv
    COMMENT "Converting form ${dfm} to binary"
    VERBATIM)
  file(WRITE ${rc}.in "${resname} RCDATA \"${bin}\"\n")
  configure_file(${rc}.in ${rc} COPYONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${bin})
  target_sources(${target} PRIVATE ${rc})
endfunction()
