// One open log file as the log write uses it: opened or created sharing reading and
// deletion, read and written at given offsets, closed when the object goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/Handles.h"
#include "platform/rtl/Strings.h"

namespace kwlog {

/// How many leading bytes tell what an XML log file holds.
inline constexpr std::size_t KwLHeadBytes = 4096;

/// What a file used as an XML log holds, judged from its head (its first KwLHeadBytes
/// bytes).
enum class TXmlShape {
  Blank,    ///< no byte, or XML whitespace only (the file may go on behind the head)
  Log,      ///< an XML declaration (a UTF-8 byte-order mark allowed before it), then <DATA>
  Foreign,  ///< anything else: not a log this suite can append to
};
TXmlShape XmlShape(std::string_view Head);

class TLogHandle {
 public:
  /// Opens Path for reading and writing, or creates it empty when it does not exist, letting
  /// others read and delete (rename) it meanwhile, and with ShareWrite also write. Empty with
  /// Error set when that fails.
  static std::optional<TLogHandle> TryOpen(const vcl::String& Path, bool ShareWrite,
                                           unsigned long& Error);

  std::int64_t Size() const;
  /// The first KwLHeadBytes bytes, fewer in a smaller file.
  std::string Head() const;
  /// Whether the file holds nothing but XML whitespace from `offset` to its end.
  bool BlankFrom(std::int64_t offset) const;
  /// Where the next XML entry goes in a file of `end` bytes: the offset of a final
  /// "</DATA>" at offset 1 or later (only XML whitespace after it), otherwise `end`, so
  /// that any other tail is kept whole.
  std::int64_t CloseTagStart(std::int64_t end) const;
  /// Writes all of `bytes` at `offset`; raises EWriteError when that fails.
  void WriteAt(std::int64_t offset, std::string_view bytes);
  /// Cuts the file to `size` bytes.
  void Truncate(std::int64_t size);

 private:
  explicit TLogHandle(void* Handle) : FHandle(Handle) {}
  bool Seek(std::int64_t offset) const;
  void ReadAt(std::int64_t offset, char* buffer, unsigned long count) const;

  vcl::THandle FHandle;
};

}  // namespace kwlog
