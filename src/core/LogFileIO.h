// The log file as the log write uses it: opened or created with others allowed to read
// only, positioned reads and writes, closed when the object goes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/Strings.h"

namespace kwlog {

class TLogFile {
 public:
  /// Opens the file, or creates it empty when it does not exist; raises EFOpenError or
  /// EFCreateError naming the file. Nobody else may write while it is open.
  explicit TLogFile(const vcl::String& path);
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  /// Whether this object created the file.
  bool Created() const { return FCreated; }
  std::int64_t Size() const;
  /// Offset of the last '<' at offset 1 or later before `end`, or `end` when there is none.
  std::int64_t LastTagStart(std::int64_t end) const;
  /// Writes all of `bytes` at `offset`; raises EWriteError when that fails.
  void WriteAt(std::int64_t offset, std::string_view bytes);

 private:
  void ReadAt(std::int64_t offset, char* buffer, unsigned long count) const;

  void* FHandle = nullptr;
  bool FCreated = false;
};

}  // namespace kwlog
