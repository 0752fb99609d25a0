// The file a write sequence appends to: opened under the sequence's turn, checked, and kept
// between sequences when the logger keeps its log open. Internal to the log core; tests
// include it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "src/core/GroupCommit.h"
#include "src/core/LogHandle.h"
#include "src/core/LogTurn.h"

namespace kwlog {

/// The open file of a logger that keeps its log open (KeepLogOpen: one per logger, used by
/// its threads one sequence at a time), or of one sequence of a logger that does not.
class TKeptLog {
 public:
  /// The file of Target under Turn: the handle held from earlier sequences while it still
  /// names the log (the same lock, no rollover or clear since), otherwise the log opened
  /// anew. An open that meets a sharing violation is retried for the turn's share wait with the
  /// turn left between attempts, then raises EFOpenError; any other failure raises
  /// EFOpenError or EFCreateError naming the file at once. An XML file holding blanks only
  /// is emptied to get the header; one that is no XML log of this kind is moved aside whole
  /// (MoveAside) and a new log made. What a writer that died in its turn left torn is taken
  /// back first.
  TLogHandle& Open(TLogTurn& Turn, const TLogTarget& Target);
  /// Closes the handle, inside a sequence.
  void Close();
  /// Closes the handle from outside a sequence (taking LogFileLock while one is held).
  void Release();

  /// Sharing violations retried by this process's opens, for tests showing that writers of
  /// this suite never meet them among themselves.
  static std::uint64_t ShareRetries();

 private:
  std::optional<TLogHandle> FFile;
  std::shared_ptr<TLogMutex> FMutex;
  std::uint64_t FGeneration = 0;
  std::atomic<bool> FHeld{false};
};

}  // namespace kwlog
