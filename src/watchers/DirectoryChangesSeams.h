// Internal, for the tests only and not part of the installed interface: replacing the
// system's ReadDirectoryChangesW, which every folder under Wine accepts, to show a folder
// whose system refuses it.
#pragma once

namespace kwlog::folderwatch {

/// Reads a folder's changes as ReadDirectoryChangesW does (the same parameters, HANDLE and
/// pointers as void*, DWORD as unsigned long, BOOL as int).
using TReadDirectoryChanges = int(__stdcall*)(void* Directory, void* Buffer, unsigned long Length,
                                              int Subtree, unsigned long Filter,
                                              unsigned long* Returned, void* Overlapped,
                                              void* CompletionRoutine);
/// Installs Read (null restores the system's) and returns the one used before.
TReadDirectoryChanges SetReadDirectoryChanges(TReadDirectoryChanges Read);

}  // namespace kwlog::folderwatch
