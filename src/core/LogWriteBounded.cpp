// The log write of a process that is going down: the crashed thread may hold the log lock
// or have the log open, and other threads may be stuck holding them, so nothing is waited
// for without a bound and the entry goes into a file of its own when the log is out of reach.
#include "src/core/LogBase.h"
#include "src/core/LogSequence.h"

namespace kwlog {

namespace {

constexpr TLogWaits kCrashWaits{KwLCrashLockWaitMs, KwLCrashShareWaitMs, KwLCrashShareWaitMs};

// A thread that holds the lock crashed inside a log write, or is stuck: the log's tail is
// then not to be trusted or not to be had. The entry goes in alone, without a rollover.
bool AppendToLog(const vcl::String& Path, TKwLogFormatting Format, std::string_view Entry) {
  if (!LogFileLock || LogFileLock->OwnedByCallingThread()) return false;
  try {
    TLogTurn turn(Path, kCrashWaits);
    TKeptLog once;
    WriteSequence(turn, once, {Path, Format, nullptr, 0, KwLDefaultMaxLogFiles}, {&Entry, 1});
    return true;
  } catch (...) {
    return false;
  }
}

// Nobody else knows the side file, so it needs neither the log lock nor a turn.
bool AppendToSideFile(const vcl::String& Path, TKwLogFormatting Format, std::string_view Entry) {
  try {
    unsigned long error = 0;
    std::optional<TLogHandle> file = TLogHandle::TryOpen(Path, false, error);
    if (!file) return false;
    AppendToFile(*file, Format, {&Entry, 1});
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

vcl::String TKwLogBase::WriteAsStringBounded(const vcl::String& AName, const vcl::String& AValue,
                                             const vcl::String& SideFile) noexcept {
  try {
    if (AValue.empty()) return {};
    const std::string entry = LogEntryBytes(FFormatting == kwlfXML, AName, AValue);
    if (!FLogFile.empty() && AppendToLog(FLogFile, FFormatting, entry)) return FLogFile;
    if (!SideFile.empty() && AppendToSideFile(SideFile, FFormatting, entry)) return SideFile;
  } catch (...) {
  }
  return {};
}

}  // namespace kwlog
