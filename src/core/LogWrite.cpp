// The log write: the entry handed to the group commit, which writes it with the entries of
// every other writer waiting at that moment in one sequence, under the log's turn (this
// process's LogFileLock, then every process's lock of that log).
#include "src/core/GroupCommit.h"
#include "src/core/KeptLog.h"
#include "src/core/LogBase.h"
#include "src/core/LogRollover.h"
#include "src/core/LogTurn.h"

namespace kwlog {

namespace {

// One XML entry without the closing tag, which a sequence writes once behind all of them.
std::string XmlEntry(const vcl::String& AName, const vcl::String& AValue) {
  const std::string name = vcl::ToUtf8(AName);
  const std::string value = vcl::ToUtf8(AValue);
  std::string entry;
  entry.reserve(2 * name.size() + value.size() + 15);
  entry.append("  <").append(name).append(">").append(value);
  entry.append("\r\n  </").append(name).append(">\r\n");
  return entry;
}

// The end of a text log; in an XML log the final closing tag (a new one gets the header).
TLogPlace PlaceIn(const TLogHandle& file, TKwLogFormatting format) {
  const std::int64_t size = file.Size();
  if (format == kwlfText) return {size, {}, {}};
  if (size == 0) return {0, KwLXmlHeader, KwLXmlClose};
  return {file.CloseTagStart(size), {}, KwLXmlClose};
}

std::string Framed(const TLogPlace& place, std::span<const std::string_view> entries) {
  std::string bytes(place.Header);
  for (std::string_view entry : entries) bytes += entry;
  return bytes += place.Close;
}

// One sequence: the file opened (or the kept one reused), the entries taken (every writer
// that came during the open goes in too), then as many as fit written at the place the
// format gives; when the next does not fit, the log rolls over and the rest start a new
// file. A rollover that fails leaves them all in this file; the next sequence tries again.
void AppendEntries(const TLogTarget& target, TLogBatch& batch) {
  TLogTurn turn(target.Path);
  TKeptLog once;
  TKeptLog& kept = target.Kept ? *target.Kept : once;
  kept.Open(turn, target);
  const std::vector<std::string_view> entries = batch.Take();
  for (std::span<const std::string_view> rest(entries); !rest.empty();) {
    TLogHandle& file = kept.Open(turn, target);
    const TLogPlace place = PlaceIn(file, target.Format);
    std::size_t count = EntriesThatFit(place, rest, target.MaxSize);
    if (count == 0 && RollOver(turn, kept, target.Path, target.MaxFiles)) continue;
    if (count == 0) count = rest.size();
    turn.Write(file, place.At, Framed(place, rest.first(count)));
    rest = rest.subspan(count);
  }
}

}  // namespace

void TKwLogBase::WriteAsString(const vcl::String& AName, const vcl::String& AValue) {
  if (AValue.empty()) return;
  std::string entry = FFormatting == kwlfXML ? XmlEntry(AName, AValue) : vcl::ToUtf8(AValue);
  const TLogTarget target{FLogFile, FFormatting, FKeepLogOpen ? FKept.get() : nullptr, FMaxLogSize,
                          FMaxLogFiles};
  TGroupCommit::Write(target, std::move(entry), &AppendEntries);
}

}  // namespace kwlog
