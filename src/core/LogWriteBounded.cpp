// The log write of a process that is going down: the crashed thread may hold the log lock
// or have the log open, and other threads may be stuck holding them, so nothing is waited
// for without a bound and the entry goes into a file of its own when the log is out of reach.
#include <windows.h>

#include <algorithm>

#include "platform/rtl/ScopeExit.h"
#include "src/core/LogBase.h"
#include "src/core/LogFileIO.h"

namespace kwlog {

namespace {

constexpr DWORD kLongestPause = 10;

// Polls, so that the wait has an end.
bool EnterWithin(vcl::TCriticalSection& Lock, unsigned long Ms) {
  const ULONGLONG deadline = GetTickCount64() + Ms;
  for (DWORD pause = 1;; pause = std::min(2 * pause, kLongestPause)) {
    if (Lock.TryEnter()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(pause);
  }
}

bool Append(const vcl::String& Path, vcl::TCriticalSection& Lock, unsigned long RetryMs, bool Xml,
            const std::string& Entry) {
  try {
    TLogFile file(Path, Lock, RetryMs);
    file.AppendEntries(Xml, Entry);
    return true;
  } catch (...) {
    return false;
  }
}

// A thread that holds the lock crashed inside a log write, or is stuck: the log's tail is
// then not to be trusted or not to be had.
bool AppendToLog(const vcl::String& Path, bool Xml, const std::string& Entry) {
  if (!LogFileLock || LogFileLock->OwnedByCallingThread() ||
      !EnterWithin(*LogFileLock, KwLCrashLockWaitMs))
    return false;
  vcl::TScopeExit leave([] { LogFileLock->Leave(); });
  return Append(Path, *LogFileLock, KwLCrashShareWaitMs, Xml, Entry);
}

}  // namespace

vcl::String TKwLogBase::WriteAsStringBounded(const vcl::String& AName, const vcl::String& AValue,
                                             const vcl::String& SideFile) noexcept {
  try {
    if (AValue.empty()) return {};
    const bool xml = FFormatting == kwlfXML;
    const std::string entry = LogEntryBytes(xml, AName, AValue);
    if (!FLogFile.empty() && AppendToLog(FLogFile, xml, entry)) return FLogFile;
    // Nobody else knows the side file: a lock of its own keeps it out of the log lock.
    vcl::TCriticalSection sideLock;
    if (!SideFile.empty() && Append(SideFile, sideLock, 0, xml, entry)) return SideFile;
  } catch (...) {
  }
  return {};
}

}  // namespace kwlog
