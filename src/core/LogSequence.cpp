/*
 * Turns entries into the bytes of a text or XML log and appends them. WriteSequence repeats one
 * round until no entry is left: open the kept file, find the place, ask EntriesThatFit for a
 * count, then roll over or write that many in one piece through Turn. AppendToFile makes a single
 * write directly, with no size limit.
 */
#include "src/core/LogSequence.h"

#include "src/core/LogRollover.h"

namespace kwlog {

namespace {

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

}  // namespace

std::string LogEntryBytes(bool Xml, const vcl::String& AName, const vcl::String& AValue) {
  std::string value = vcl::ToUtf8(AValue);
  if (!Xml) return value;
  const std::string name = vcl::ToUtf8(AName);
  std::string entry;
  // The fixed parts come to 13 bytes, so the appends fit without reallocating.
  entry.reserve(2 * name.size() + value.size() + 15);
  entry.append("  <").append(name).append(">").append(value);
  entry.append("\r\n  </").append(name).append(">\r\n");
  return entry;
}

void WriteSequence(TLogTurn& Turn, TKeptLog& Kept, const TLogTarget& Target,
                   std::span<const std::string_view> Entries) {
  for (std::span<const std::string_view> rest = Entries; !rest.empty();) {
    TLogHandle& file = Kept.Open(Turn, Target);
    const TLogPlace place = PlaceIn(file, Target.Format);
    std::size_t count = EntriesThatFit(place, rest, Target.MaxSize);
    // A rollover closes the kept file, so `file` and `place` are stale and the round starts again.
    // An empty file takes at least one entry, which keeps the loop advancing.
    if (count == 0 && RollOver(Turn, Kept, Target.Path, Target.MaxFiles)) continue;
    // The rollover failed: all remaining entries go into the current file, past MaxSize, rather
    // than being lost.
    if (count == 0) count = rest.size();
    Turn.Write(file, place.At, Framed(place, rest.first(count)));
    rest = rest.subspan(count);
  }
}

void AppendToFile(TLogHandle& File, TKwLogFormatting Format,
                  std::span<const std::string_view> Entries) {
  const TLogPlace place = PlaceIn(File, Format);
  File.WriteAt(place.At, Framed(place, Entries));
}

}  // namespace kwlog
