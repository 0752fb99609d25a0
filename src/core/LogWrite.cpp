// The log write: one entry appended under LogFileLock, the file opened and closed around it.
#include <windows.h>

#include "platform/classes/SyncObjs.h"
#include "platform/rtl/Exceptions.h"
#include "src/core/LogBase.h"
#include "src/core/LogFileIO.h"

namespace kwlog {

namespace {

std::string XmlEntry(const vcl::String& AName, const vcl::String& AValue) {
  const std::string name = vcl::ToUtf8(AName);
  const std::string value = vcl::ToUtf8(AValue);
  std::string entry;
  entry.reserve(2 * name.size() + value.size() + 15 + KwLXmlClose.size());
  entry.append("  <").append(name).append(">").append(value);
  entry.append("\r\n  </").append(name).append(">\r\n").append(KwLXmlClose);
  return entry;
}

}  // namespace

void TKwLogBase::WriteAsString(const vcl::String& AName, const vcl::String& AValue) {
  if (AValue.empty()) return;
  vcl::TCriticalSectionGuard lock(*LogFileLock);
  TLogFile file(FLogFile);
  if (file.Created() && FFormatting == kwlfXML) file.WriteAt(0, KwLXmlHeader);
  const std::int64_t end = file.Size();
  if (FFormatting == kwlfXML) {
    const std::int64_t at = file.Created() ? end : file.LastTagStart(end);
    file.WriteAt(at, XmlEntry(AName, AValue));
  } else {
    file.WriteAt(end, vcl::ToUtf8(AValue));
  }
}

}  // namespace kwlog
