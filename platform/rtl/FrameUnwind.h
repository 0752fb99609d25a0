// Shared by the runtime library's fault translation and stack walk; not for other users.
#pragma once

#include <windows.h>

namespace kwlog::vcl {

#ifdef _WIN64
/// Turns the context into that of the caller, just after its call returned, by the unwind
/// table of the function at Rip (a function without one is a leaf: its return address is at
/// Rsp).
void UnwindFrame(CONTEXT& c);
#endif

}  // namespace kwlog::vcl
