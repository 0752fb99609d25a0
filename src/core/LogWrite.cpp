// The log write: the entry handed to the group commit, which writes it with the entries of
// every other writer waiting at that moment in one sequence: under LogFileLock, the file
// opened, positioned, written and closed.
#include "src/core/GroupCommit.h"
#include "src/core/LogBase.h"
#include "src/core/LogFileIO.h"

namespace kwlog {

namespace {

// One sequence: the file opened under the lock (both held by `file` to the end), then the
// entries taken (every writer that came during the open goes in too) and written at the end
// of a text log, or in place of the closing tag of an XML log and followed by that tag.
void AppendEntries(const TLogTarget& target, TLogBatch& batch) {
  TLogFile file(target.Path, *LogFileLock);
  file.AppendEntries(target.Format == kwlfXML, batch.Take());
}

}  // namespace

void TKwLogBase::WriteAsString(const vcl::String& AName, const vcl::String& AValue) {
  if (AValue.empty()) return;
  std::string entry = LogEntryBytes(FFormatting == kwlfXML, AName, AValue);
  TGroupCommit::Write({FLogFile, FFormatting}, std::move(entry), &AppendEntries);
}

}  // namespace kwlog
