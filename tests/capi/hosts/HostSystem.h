/* The few kernel32 functions the test hosts call, declared here so that a host built without
 * a C runtime or Windows headers (clang for the MSVC ABI) and the mingw hosts share them. */
#ifndef KW_HOST_SYSTEM_H
#define KW_HOST_SYSTEM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KW_STD_OUTPUT_HANDLE ((unsigned long)-11)

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) wchar_t* __stdcall GetCommandLineW(void);
__declspec(dllimport) int __stdcall SetCurrentDirectoryW(const wchar_t* path);
__declspec(dllimport) unsigned long __stdcall GetFileAttributesW(const wchar_t* path);
__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
__declspec(dllimport) void __stdcall RaiseException(unsigned long code, unsigned long flags,
                                                    unsigned long count, const size_t* args);

#ifdef __cplusplus
}
#endif

#endif
