// Group commit of log entries: while one writer runs the open-to-close sequence for a log,
// the entries that other writers hand in for the same log wait, and the next sequence
// writes them all at once. Internal to the log core; tests include it.
#pragma once

#include <compare>
#include <cstddef>
#include <string>

#include "src/core/LogBase.h"

namespace kwlog {

/// What a sequence writes to: entries of different targets never share a sequence.
struct TLogTarget {
  vcl::String Path;
  TKwLogFormatting Format = kwlfText;
  auto operator<=>(const TLogTarget&) const = default;
};

/// Writes the concatenated entries of one sequence to the target, or raises.
using TLogSequence = void (*)(const TLogTarget& Target, const std::string& Entries);

class TGroupCommit {
 public:
  /// Hands Entry in and returns once a sequence has written it, or raises that sequence's
  /// error. A writer that finds no sequence running for Target runs one at once, with its
  /// own entry only; otherwise the entry waits for the next sequence, which carries every
  /// entry then waiting, in the order the writers arrived.
  static void Write(const TLogTarget& Target, std::string Entry, TLogSequence Sequence);
  /// How many writers are inside for Target: those of the running sequence and those
  /// waiting for the next (for tests that need writers queued in a known order).
  static std::size_t Pending(const TLogTarget& Target);
};

}  // namespace kwlog
