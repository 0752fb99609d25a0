# 64-bit Windows (x86_64), the main target.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
