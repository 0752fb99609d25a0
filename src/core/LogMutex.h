// The lock that orders the writers of one log across processes: a named mutex derived from
// the log's full, case-folded path and a page of state shared beside it. Internal to the log
// core; tests include it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/Handles.h"
#include "platform/rtl/Strings.h"

namespace kwlog {

/// How long a writer waits for the other processes' turns on one log before it raises.
inline constexpr unsigned long KwLTurnWaitMs = 10000;

struct TLogShared;

/// The lock of one log file for every process writing it through this suite. A process that
/// finds no other writer queued claims the log through an owner word in the shared page,
/// without a kernel call (under Wine a mutex wait and release are two server round trips,
/// more than the rest of a kept-open append); a writer that finds it claimed or queued
/// waits on the named mutex, and the claims then go in the mutex's order. A writer that
/// died holding the log either way is noticed by the next one, who takes it over.
/// One thread of a process at a time: callers hold LogFileLock.
class TLogMutex {
 public:
  /// The lock of the log at Path (relative to the current folder); every spelling of one
  /// file gives the same lock. Kept for reuse; call it under LogFileLock. Raises EFOpenError
  /// naming the file when the shared objects cannot be made.
  static std::shared_ptr<TLogMutex> For(const vcl::String& Path);
  /// Opens or creates the shared objects of the log whose full, case-folded path is Key.
  TLogMutex(const vcl::String& Key, const vcl::String& Path);
  ~TLogMutex();
  TLogMutex(const TLogMutex&) = delete;
  TLogMutex& operator=(const TLogMutex&) = delete;

  /// Takes the log for this process. True when the writer before died holding it (its
  /// unfinished write, if any, is then at hand: TakeUnfinishedWrite). Raises EFOpenError
  /// naming Path when another process keeps it longer than WaitMs.
  bool Acquire(const vcl::String& Path, unsigned long WaitMs = KwLTurnWaitMs);
  void Release();

  /// How often the log's file was replaced (rolled over or cleared) while any process had
  /// this lock open: a handle kept from an older generation names a replaced file.
  std::uint64_t Generation() const;
  void NewGeneration();
  /// Records the write about to be made (from At, making the file End bytes long) until
  /// EndWrite, for a writer that takes over after this process died in the middle of it.
  void BeginWrite(std::int64_t At, std::int64_t End);
  void EndWrite();
  /// The write a dead writer left unfinished, once: false when there is none.
  bool TakeUnfinishedWrite(std::int64_t& At, std::int64_t& End);
  /// Writers of all processes queued for or holding the mutex (for tests that need a writer
  /// queued).
  std::int64_t Queued() const;

 private:
  enum class THeld { None, Owner, Mutex };
  bool TryClaim();
  void Queue();
  void Unqueue();
  bool WaitForOwner(const vcl::String& Path, unsigned long WaitMs);
  void SweepDeadWaiters();

  vcl::THandle FMutex, FTurn, FMapping;
  TLogShared* FShared = nullptr;
  THeld FHeld = THeld::None;
  int FSlot = -1;
  unsigned FTurns = 0;
};

}  // namespace kwlog
