// Internal, for the tests only and not part of the installed interface: the library that
// minidumps are written with, so that a test can make it missing.
#pragma once

#include "platform/rtl/Strings.h"

namespace kwlog {

/// Unloads the library used so far; the next dump loads Name instead of dbghelp.dll.
void SetMiniDumpLibrary(const vcl::String& Name);

}  // namespace kwlog
