// Process-wide capture of crashes beyond the message loop: an unhandled-exception filter
// (faults that reach the system, i.e. those outside code built for the platform, and C++
// exceptions of code built by MSVC, named by their thrown type: MsvcException.h) and a
// terminate handler (exceptions that no code catches on any thread, translated faults among
// them, and std::terminate for any other cause). The exception loggers that are active with
// CatchAll join it; each of them reports the crash on the crashing thread, then the process
// ends as it would have without them: the handler found before is called (for std::terminate
// the runtime's, which ends with exit code 3; for a fault the system's, which ends with the
// fault's code), and never does the process go on from a terminate.
//
// A dying process does as little as it can: the list of loggers is read without waiting
// long, a crash on another thread while one is reported waits for that report (bounded,
// KwLOtherCrashWaitMs) and a crash on the reporting thread itself ends the process at once.
// The handlers found are put back when the last logger leaves, unless other code installed
// its own over them since: that one stays in place (the chain rule of HookChain.h) and ours,
// still called by it, passes everything on; a logger that joins later installs ours over
// whatever is current then (a chain that comes back to ours goes no further).
#pragma once

#include "platform/rtl/Exceptions.h"

namespace kwlog {

class TKwExceptionLog;

/// How long a crash on another thread waits for the report being made before it ends the
/// process.
inline constexpr unsigned long KwLOtherCrashWaitMs = 30000;

/// One crash as the capture hands it to each logger.
struct TKwCrash {
  vcl::Exception* E = nullptr;
  /// EXCEPTION_POINTERS of a fault that reached the unhandled-exception filter; null for an
  /// exception that reached std::terminate.
  const void* ExceptionPointers = nullptr;
  /// The crash is on the main thread, which can still run a modal dialog.
  bool CanShowDialog = false;
};

namespace crashcapture {

/// Adds Logger to those that report crashes; the first installs the handlers.
void Join(TKwExceptionLog* Logger);
/// Takes Logger out (nothing when it is not in); the last puts the handlers back.
void Leave(TKwExceptionLog* Logger);
bool Joined(const TKwExceptionLog* Logger);

}  // namespace crashcapture

}  // namespace kwlog
