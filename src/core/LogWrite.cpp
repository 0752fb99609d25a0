// The log write: the entry handed to the group commit, which writes it with the entries of
// every other writer waiting at that moment in one sequence: under LogFileLock, the file
// opened, positioned, written and closed.
#include "src/core/LogWrite.h"

#include "src/core/LogBase.h"
#include "src/core/LogFileIO.h"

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

// One sequence: the file opened under the lock (both held by `file` to the end), the XML
// header when it is new, the write position found, then the entries taken (every writer
// that came during the open goes in too) and written at the end of a text log, or in
// place of the closing tag of an XML log and followed by that tag.
void AppendEntries(const TLogTarget& target, TLogBatch& batch) {
  TLogFile file(target.Path, *LogFileLock);
  const bool xml = target.Format == kwlfXML;
  if (file.Created() && xml) file.WriteAt(0, KwLXmlHeader);
  const std::int64_t end = file.Size();
  if (xml)
    file.WriteAt(file.Created() ? end : file.CloseTagStart(end),
                 batch.Take() + std::string(KwLXmlClose));
  else
    file.WriteAt(end, batch.Take());
}

}  // namespace

void WriteLogEntry(const TLogTarget& Target, const vcl::String& AName, const vcl::String& AValue) {
  if (AValue.empty()) return;
  std::string entry = Target.Format == kwlfXML ? XmlEntry(AName, AValue) : vcl::ToUtf8(AValue);
  TGroupCommit::Write(Target, std::move(entry), &AppendEntries);
}

void TKwLogBase::WriteAsString(const vcl::String& AName, const vcl::String& AValue) {
  WriteLogEntry({FLogFile, FFormatting}, AName, AValue);
}

}  // namespace kwlog
