// The log file as the log write uses it: opened or created under the log lock with others
// allowed to read only, positioned reads and writes, closed and the lock left when the
// object goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/classes/SyncObjs.h"
#include "platform/rtl/Strings.h"

namespace kwlog {

/// How long an open that meets another opener's sharing violation keeps trying.
inline constexpr unsigned long KwLShareRetryMs = 2000;

/// One entry as a log takes it: the value's UTF-8 bytes in a text log; in an XML log the
/// element without the closing tag, which AppendEntries writes once behind all entries.
std::string LogEntryBytes(bool Xml, const vcl::String& AName, const vcl::String& AValue);

class TLogFile {
 public:
  /// Enters Lock and opens the file, or creates it empty when it does not exist; nobody
  /// else may write while it is open. A sharing violation leaves Lock, waits a short,
  /// growing pause and tries again, for up to KwLShareRetryMs; that and every other open
  /// failure raise EFOpenError or EFCreateError naming the file, with Lock left. RetryMs
  /// bounds the retrying instead.
  TLogFile(const vcl::String& path, vcl::TCriticalSection& Lock,
           unsigned long RetryMs = KwLShareRetryMs);
  /// Closes the file, then leaves the lock.
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  /// Whether this object created the file.
  bool Created() const { return FCreated; }
  std::int64_t Size() const;
  /// Where the next XML entry goes in a file of `end` bytes: the offset of a final
  /// "</DATA>" at offset 1 or later (only XML whitespace after it), otherwise `end`, so
  /// that any other tail is kept whole.
  std::int64_t CloseTagStart(std::int64_t end) const;
  /// Writes all of `bytes` at `offset`; raises EWriteError when that fails.
  void WriteAt(std::int64_t offset, std::string_view bytes);
  /// Appends Entries (made by LogEntryBytes) as a log of that format takes them: at the end
  /// of a text log; in an XML log in place of its closing tag (behind the header in a new
  /// one) and followed by that tag.
  void AppendEntries(bool Xml, std::string_view Entries);

 private:
  void ReadAt(std::int64_t offset, char* buffer, unsigned long count) const;

  vcl::TCriticalSection& FLock;
  void* FHandle = nullptr;
  bool FCreated = false;
};

}  // namespace kwlog
