# The CMake package. `cmake --install build/<target> --prefix DIR` puts under DIR:
#   include/kwlog/KwLog.h   the whole public interface in one header, and beside it the
#                           public headers in their source tree (include/kwlog/platform/...,
#                           src/...)
#   bin/                    the platform DLL, the package DLLs of every edition with their map
#                           files, the compiler's runtime DLLs and the tools, all stripped
#   lib/                    the DLLs' import libraries, the static libraries of KWLOG_EDITION
#                           and the resource objects they need
#   lib/cmake/KwLog/        the config for find_package(KwLog), the toolchain files, and the
#                           files of kwlog_add_map_file and kwlog_add_form_resource
# find_package(KwLog) gives KwLog::kwlog (the newest package DLL with the platform DLL),
# KwLog::kwlog_static (the static libraries), KwLog::kwformconv and the functions of
# KwLogConfig.cmake.in.
include(CMakePackageConfigHelpers)

set(KW_INSTALL_CMAKE_DIR lib/cmake/KwLog)

# Headers include each other by their paths from the source root. Every header is public
# (and KwLog.h includes it) except these, which only the suite's own sources, its tools and
# its tests include; no public header includes them.
set(KW_INTERNAL_HEADERS
    platform/db/OdbcStatement.h platform/filer/FormCodec.h platform/forms/WindowClass.h
    platform/rtl/FrameUnwind.h src/core/Edition.h src/core/GroupCommit.h src/core/LogHandle.h
    src/core/LogMutex.h src/core/LogTurn.h src/core/KeptLog.h src/core/LogRollover.h
    src/core/Screenshot.h src/core/SimpleMapi.h src/core/SimpleMapiSeams.h src/core/XmlText.h
    src/eventlog/EventLogApi.h src/eventlog/EventMessage.h src/eventlog/EventRecord.h
    src/exceptions/LogDlgLayout.h src/exceptions/LogDlgOnScreen.h
    src/exceptions/SystemQueries.h src/watchers/FileNotificationThread.h
    src/watchers/RegistryNotificationThread.h src/watchers/WatcherThread.h
    src/watchers/DirectoryChanges.h src/watchers/DirectoryChangesSeams.h src/watchers/FileChanges.h
    platform/rtl/RaiseRecords.h src/core/LogSequence.h src/core/LogWriteSeams.h src/core/ReportStore.h
    src/exceptions/CrashCapture.h src/exceptions/LogErrorReport.h src/exceptions/MiniDump.h
    src/exceptions/MiniDumpSeams.h src/exceptions/ModuleList.h src/exceptions/ReportFiles.h
    src/exceptions/MsvcException.h src/exceptions/MsvcThrowInfo.h
    src/core/HttpUpload.h src/core/LogWrite.h src/core/Multipart.h src/core/ReportFolder.h
    src/core/ReportManifest.h src/core/ReportQueue.h src/core/UploadPolicy.h
    src/core/UploadApis.h src/core/UploadSeams.h src/core/UploadUrl.h src/core/UploadWorker.h)
install(FILES ${PROJECT_SOURCE_DIR}/src/package/KwLog.h DESTINATION include/kwlog)
file(GLOB_RECURSE _kw_headers RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/src/*.h)
list(REMOVE_ITEM _kw_headers src/package/KwLog.h ${KW_INTERNAL_HEADERS})
# The C interface installs its one header itself (kwlog/kwlogc.h); its sources are C++ inside.
list(FILTER _kw_headers EXCLUDE REGEX "^src/capi/")
foreach(header ${_kw_headers})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION include/kwlog/${dir})
endforeach()

# A stored form names its components' classes only as text, and a program that never
# names a class in code would not link the unit that registers it. So a program linking
# the package gets every class of it, whichever way it links: the package DLL is always
# imported (through kwlog::Register, LogReg.h), the static libraries are taken whole.

# The DLL build: KwLog::kwlog. Its users link the shared runtime, as the DLLs do.
list(GET KW_EDITIONS -1 _kw_newest)
set(_kw_packages)
foreach(edition ${KW_EDITIONS})
  list(APPEND _kw_packages KwLogRun${edition})
endforeach()
set(KW_NEWEST_PACKAGE KwLogRun${_kw_newest})
add_library(kwlog INTERFACE)
target_link_libraries(kwlog INTERFACE ${KW_NEWEST_PACKAGE} KwPlatform)
target_link_options(kwlog INTERFACE -Wl,-u,${KW_SYMBOL_PREFIX}_ZN5kwlog8RegisterEv)

# The static build of KWLOG_EDITION: the archives of that edition's package DLL and of the
# platform DLL, on the static runtime; the archives' own link options and resource objects
# come with them.
get_target_property(_kw_package_archives KwLogRun${KWLOG_EDITION} KW_ARCHIVES)
get_target_property(_kw_platform_archives KwPlatform KW_ARCHIVES)
set(_kw_archives ${_kw_package_archives} ${_kw_platform_archives})
add_library(kwlog_static INTERFACE)
target_link_libraries(kwlog_static INTERFACE ${_kw_archives})
set(_kw_whole)
foreach(archive ${_kw_archives})
  list(APPEND _kw_whole "$<BUILD_INTERFACE:$<TARGET_FILE:${archive}>>"
       "$<INSTALL_INTERFACE:$<TARGET_FILE:KwLog::${archive}>>")
endforeach()
target_link_options(kwlog_static INTERFACE ${KW_STATIC_RUNTIME}
                    -Wl,--whole-archive ${_kw_whole} -Wl,--no-whole-archive)

# Code that uses the suite is compiled as the suite is (KwLog.cmake), as C++20 at least
# whatever the project sets.
foreach(lib kwlog kwlog_static)
  target_compile_features(${lib} INTERFACE cxx_std_20)
  target_compile_definitions(${lib} INTERFACE ${KW_COMPILE_DEFINITIONS})
  target_compile_options(${lib} INTERFACE ${KW_COMPILE_OPTIONS})
endforeach()
# kwlog_add_form_resource runs the converter by its package name, here and installed.
add_executable(KwLog::kwformconv ALIAS kwformconv)

set(_kw_tools kwformconv kwmapresolve kweventlog)
if(TARGET kwpackage)
  list(APPEND _kw_tools kwpackage)
endif()

set(_kw_installed KwPlatform ${_kw_packages} ${_kw_archives} kwlog_checks_resources
    kwlog_exceptions_forms ${_kw_tools})
# What the install takes, in one target: scripts/demo builds it with the demo, so that the
# install works right after the demo.
add_custom_target(kwlog-package)
add_dependencies(kwlog-package ${_kw_installed} KwLogC)

install(TARGETS kwlog kwlog_static ${_kw_installed}
        EXPORT KwLogTargets
        RUNTIME DESTINATION bin
        ARCHIVE DESTINATION lib
        OBJECTS DESTINATION lib/objects
        INCLUDES DESTINATION include include/kwlog)
install(EXPORT KwLogTargets NAMESPACE KwLog:: DESTINATION ${KW_INSTALL_CMAKE_DIR})

# Beside the DLLs: their map files (addresses inside them resolve to the suite's sources)
# and the runtime DLLs that they and their users share, as the build put them in KW_BIN_DIR.
foreach(dll KwPlatform ${_kw_packages})
  install(FILES $<TARGET_FILE_DIR:${dll}>/$<TARGET_FILE_BASE_NAME:${dll}>.map DESTINATION bin)
endforeach()
set(KW_RUNTIME_DLL_NAMES)
foreach(dll ${KW_RUNTIME_DLLS})
  get_filename_component(name ${dll} NAME)
  list(APPEND KW_RUNTIME_DLL_NAMES ${name})
  install(FILES ${KW_BIN_DIR}/${name} DESTINATION bin)
endforeach()

set(_kw_config_dir ${CMAKE_BINARY_DIR}/package)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KwLogConfig.cmake.in
                              ${_kw_config_dir}/KwLogConfig.cmake
                              INSTALL_DESTINATION ${KW_INSTALL_CMAKE_DIR})
# One installed package serves one target: the version file also checks the pointer size.
write_basic_package_version_file(${_kw_config_dir}/KwLogConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${_kw_config_dir}/KwLogConfig.cmake ${_kw_config_dir}/KwLogConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/MapFile.cmake ${CMAKE_CURRENT_LIST_DIR}/MapFileGen.py
              ${PROJECT_SOURCE_DIR}/platform/forms/FormResource.cmake
              ${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake
              ${CMAKE_CURRENT_LIST_DIR}/toolchain-win64.cmake
              ${CMAKE_CURRENT_LIST_DIR}/toolchain-win32.cmake
        DESTINATION ${KW_INSTALL_CMAKE_DIR})
