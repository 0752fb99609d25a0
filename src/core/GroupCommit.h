// Group commit of log entries: while one writer runs the open-to-close sequence for a log,
// the entries that other writers hand in for the same log wait, and the next sequence
// writes them all at once. Internal to the log core; tests include it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/LogBase.h"

namespace kwlog {

class TKeptLog;

/// What a sequence writes to and how: entries of different targets never share a sequence.
struct TLogTarget {
  vcl::String Path;
  TKwLogFormatting Format = kwlfText;
  /// The file the logger keeps open between entries (KeepLogOpen); null: each sequence
  /// opens and closes the log.
  TKeptLog* Kept = nullptr;
  std::int64_t MaxSize = 0;  ///< MaxLogSize
  int MaxFiles = KwLDefaultMaxLogFiles;
  auto operator<=>(const TLogTarget&) const = default;
};

struct TPendingEntry;

/// The entries one sequence carries: its runner's own and those of the writers waiting for
/// the same target when the sequence takes them.
class TLogBatch {
 public:
  /// The carried entries in arrival order, valid until the sequence ends. Call it once, as
  /// late as the sequence can (once the file is open), so that it carries every writer that
  /// came meanwhile.
  std::vector<std::string_view> Take();

 private:
  friend class TGroupCommit;
  TLogBatch(const TLogTarget& Target, TPendingEntry& Runner) : FTarget(Target), FRunner(Runner) {}
  /// Gives every carried writer the sequence's result (a sequence that failed before Take
  /// carries the writers waiting now); the first writer still waiting runs the next one.
  void Finish(const std::exception_ptr& Error);

  const TLogTarget& FTarget;
  TPendingEntry& FRunner;
  std::vector<TPendingEntry*> FCarried;
  bool FTaken = false;
};

/// Writes the entries of one sequence, taken from Batch, to Target, or raises.
using TLogSequence = void (*)(const TLogTarget& Target, TLogBatch& Batch);

class TGroupCommit {
 public:
  /// Hands Entry in and returns once a sequence has written it, or raises the error of the
  /// sequence that carried it. A writer that finds no sequence running for Target runs one
  /// at once; otherwise it waits until a sequence has carried its entry or it is to run the
  /// next one. A sequence that fails before it took its entries carries every writer then
  /// waiting, which all get its error.
  static void Write(const TLogTarget& Target, std::string Entry, TLogSequence Sequence);
  /// How many writers are inside for Target: the running sequence's and those waiting
  /// (for tests that need writers queued in a known order).
  static std::size_t Pending(const TLogTarget& Target);
};

}  // namespace kwlog
