/*
 * Gives one write sequence exclusive hold of a log. Enter takes the lock of this process first and
 * the log's mutex across processes second; Leave gives them back in reverse, and Pause does both
 * around a sleep. What Acquire returns is kept in FTakenOver until RepairTornWrite uses it up,
 * together with the byte range that Write records through BeginWrite.
 */
#include <windows.h>

#include "src/core/LogTurn.h"

#include <algorithm>
#include <atomic>

#include "platform/classes/Streams.h"
#include "platform/rtl/ScopeExit.h"
#include "src/core/LogBase.h"
#include "src/core/LogWriteSeams.h"

namespace kwlog {

namespace {

constexpr DWORD kLongestLockPause = 10;

std::atomic<TLogWriteProbe> gWriteProbe{nullptr};

// Polls, so that the wait has an end.
bool EnterWithin(vcl::TCriticalSection& Lock, unsigned long Ms) {
  const ULONGLONG deadline = GetTickCount64() + Ms;
  // Sleeps 1, 2, 4, 8 and then 10 ms between tries; with Ms 0 the lock is still tried once.
  for (DWORD pause = 1;; pause = std::min(2 * pause, kLongestLockPause)) {
    if (Lock.TryEnter()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(pause);
  }
}

void EnterLogFileLock(const vcl::String& Path, unsigned long Ms) {
  if (Ms == KwLNoWaitLimit)
    LogFileLock->Enter();
  else if (!EnterWithin(*LogFileLock, Ms))
    vcl::RaiseFileError(Path, false, ERROR_TIMEOUT);
}

}  // namespace

TLogWriteProbe SetLogWriteProbe(TLogWriteProbe Probe) { return gWriteProbe.exchange(Probe); }

TLogTurn::TLogTurn(const vcl::String& Path, const TLogWaits& Waits) : FPath(Path), FWaits(Waits) {
  Enter();
}

TLogTurn::~TLogTurn() { Leave(); }

void TLogTurn::Enter() {
  EnterLogFileLock(FPath, FWaits.LockMs);
  try {
    FMutex = TLogMutex::For(FPath);
    // The old value is kept, so that a takeover not yet repaired survives the second Acquire of a
    // Pause.
    FTakenOver = FMutex->Acquire(FPath, FWaits.TurnMs) || FTakenOver;
  } catch (...) {
    LogFileLock->Leave();
    throw;
  }
  FHeld = true;
}

void TLogTurn::Leave() {
  if (!FHeld) return;
  FHeld = false;
  FMutex->Release();
  LogFileLock->Leave();
}

void TLogTurn::Pause(unsigned long Ms) {
  Leave();
  Sleep(Ms);
  Enter();
}

void TLogTurn::RepairTornWrite(TLogHandle& File) {
  if (!FTakenOver) return;
  FTakenOver = false;
  std::int64_t at = 0, end = 0;
  if (!FMutex->TakeUnfinishedWrite(at, end)) return;
  const std::int64_t size = File.Size();
  // With at 100 and end 150, a size of 130 is cut back to 100; at 100 or 150 nothing is cut.
  if (at < size && size < end) File.Truncate(at);
}

void TLogTurn::Write(TLogHandle& File, std::int64_t At, std::string_view Bytes) {
  FMutex->BeginWrite(At, At + static_cast<std::int64_t>(Bytes.size()));
  vcl::TScopeExit ended([this] { FMutex->EndWrite(); });
  if (TLogWriteProbe probe = gWriteProbe.load()) probe();
  File.WriteAt(At, Bytes);
}

}  // namespace kwlog
