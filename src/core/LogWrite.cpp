// The log write: the entry handed to the group commit, which writes it with the entries of
// every other writer waiting at that moment in one sequence, under the log's turn (this
// process's LogFileLock, then every process's lock of that log).
#include "src/core/LogWrite.h"

#include "src/core/LogBase.h"
#include "src/core/LogSequence.h"

namespace kwlog {

namespace {

// One sequence: the turn taken, the file opened (or the kept one reused), then the entries
// taken (every writer that came during the open goes in too) and written.
void AppendEntries(const TLogTarget& target, TLogBatch& batch) {
  TLogTurn turn(target.Path);
  TKeptLog once;
  TKeptLog& kept = target.Kept ? *target.Kept : once;
  kept.Open(turn, target);
  WriteSequence(turn, kept, target, batch.Take());
}

}  // namespace

void TKwLogBase::WriteAsString(const vcl::String& AName, const vcl::String& AValue) {
  if (AValue.empty()) return;
  std::string entry = LogEntryBytes(FFormatting == kwlfXML, AName, AValue);
  const TLogTarget target{FLogFile, FFormatting, FKeepLogOpen ? FKept.get() : nullptr, FMaxLogSize,
                          FMaxLogFiles};
  TGroupCommit::Write(target, std::move(entry), &AppendEntries);
}

void WriteLogEntry(const TLogTarget& Target, const vcl::String& AName, const vcl::String& AValue) {
  if (AValue.empty()) return;
  TGroupCommit::Write(Target, LogEntryBytes(Target.Format == kwlfXML, AName, AValue),
                      &AppendEntries);
}

}  // namespace kwlog
