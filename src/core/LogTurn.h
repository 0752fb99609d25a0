// A write sequence's hold on one log: this process's LogFileLock, then the log's lock across
// processes. Internal to the log core; tests include it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/rtl/Strings.h"
#include "src/core/LogHandle.h"
#include "src/core/LogMutex.h"

namespace kwlog {

/// How long an open that meets another opener's sharing violation keeps trying.
inline constexpr unsigned long KwLShareRetryMs = 2000;
/// No limit on the wait for LogFileLock.
inline constexpr unsigned long KwLNoWaitLimit = ~0ul;

/// How long one sequence waits: for LogFileLock (held by another thread of this process),
/// for the other processes' turns on the log, and for a log that an opener outside the
/// suite holds. A process that is going down bounds all three (KwLCrashWaits).
struct TLogWaits {
  unsigned long LockMs = KwLNoWaitLimit;
  unsigned long TurnMs = KwLTurnWaitMs;
  unsigned long ShareMs = KwLShareRetryMs;
};

/// Holds LogFileLock and the TLogMutex of one log from construction to destruction, so that
/// one sequence at a time, of any thread of any process, opens, writes, rolls over or clears
/// that log; the locks are always taken in that order.
class TLogTurn {
 public:
  /// Raises EFOpenError naming Path when LogFileLock or the other processes' turns are not
  /// had within Waits; no lock is then held.
  explicit TLogTurn(const vcl::String& Path, const TLogWaits& Waits = {});
  ~TLogTurn();
  TLogTurn(const TLogTurn&) = delete;
  TLogTurn& operator=(const TLogTurn&) = delete;

  /// Leaves both locks for Ms milliseconds and takes them again: an open that meets another
  /// opener's sharing violation lets every other writer on meanwhile.
  void Pause(unsigned long Ms);
  TLogMutex& Mutex() const { return *FMutex; }
  const TLogWaits& Waits() const { return FWaits; }
  const std::shared_ptr<TLogMutex>& SharedMutex() const { return FMutex; }
  /// Takes back from File what a writer that died in the middle of a write left of it (the
  /// bytes of an append that did not finish), so that the log goes on whole after what was
  /// written before. Nothing when the writer before ended its turn.
  void RepairTornWrite(TLogHandle& File);
  /// Writes Bytes at At in File, the write recorded in the log's shared state while it runs.
  void Write(TLogHandle& File, std::int64_t At, std::string_view Bytes);

 private:
  void Enter();
  void Leave();

  const vcl::String& FPath;
  TLogWaits FWaits;
  std::shared_ptr<TLogMutex> FMutex;
  bool FHeld = false;
  bool FTakenOver = false;
};

}  // namespace kwlog
