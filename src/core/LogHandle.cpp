/*
 * Wraps one Win32 file handle for reads and writes at given offsets, and judges from a file's
 * bytes whether and where an XML log goes on. TryOpen is the way in; after it, the inspecting
 * methods fetch bytes through ReadAt, while WriteAt and Truncate change the file. Every transfer
 * first moves the handle's single file pointer through Seek, so two threads must not use one
 * handle at the same time. Once the file is open, failures surface as EReadError or EWriteError.
 */
#include <windows.h>

#include "src/core/LogHandle.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "src/core/LogCnst.h"

namespace kwlog {

namespace {

constexpr DWORD kScanChunk = 512;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

TXmlShape XmlShape(std::string_view Head) {
  // An empty head passes this test too, so a new file counts as Blank. It runs before the
  // byte-order mark is dropped: a file holding the mark alone ends up Foreign.
  if (std::all_of(Head.begin(), Head.end(), IsXmlSpace)) return TXmlShape::Blank;
  if (Head.starts_with("\xEF\xBB\xBF")) Head.remove_prefix(3);
  if (!Head.starts_with("<?xml") || Head.find("<DATA>") == std::string_view::npos)
    return TXmlShape::Foreign;
  return TXmlShape::Log;
}

std::optional<TLogHandle> TLogHandle::TryOpen(const vcl::String& Path, bool ShareWrite,
                                              unsigned long& Error) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE | (ShareWrite ? FILE_SHARE_WRITE : 0);
  HANDLE h = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // Error is set only here: with OPEN_ALWAYS a successful open of an existing file also leaves a
  // last-error code, ERROR_ALREADY_EXISTS.
  if (h == INVALID_HANDLE_VALUE) {
    Error = GetLastError();
    return std::nullopt;
  }
  return TLogHandle(h);
}

std::int64_t TLogHandle::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(FHandle.Get(), &size)) throw vcl::EReadError(L"Stream read error");
  return size.QuadPart;
}

std::string TLogHandle::Head() const {
  std::string head(static_cast<std::size_t>(std::min<std::int64_t>(Size(), KwLHeadBytes)), '\0');
  ReadAt(0, head.data(), static_cast<unsigned long>(head.size()));
  return head;
}

bool TLogHandle::BlankFrom(std::int64_t offset) const {
  char buffer[kScanChunk];
  // An offset at or behind the end reads nothing and gives true.
  for (const std::int64_t end = Size(); offset < end;) {
    const auto count = static_cast<unsigned long>(std::min<std::int64_t>(end - offset, kScanChunk));
    ReadAt(offset, buffer, count);
    if (!std::all_of(buffer, buffer + count, IsXmlSpace)) return false;
    offset += count;
  }
  return true;
}

std::int64_t TLogHandle::CloseTagStart(std::int64_t end) const {
  const std::string_view close = KwLXmlClose;
  char buffer[kScanChunk];
  for (std::int64_t stop = end; stop > 1;) {
    // Goes backwards and stops at offset 1, so that a tag at offset 0 is not accepted. With end
    // 1000 the chunks are 488 to 1000, then 1 to 488.
    const std::int64_t start = std::max<std::int64_t>(1, stop - kScanChunk);
    const auto count = static_cast<unsigned long>(stop - start);
    ReadAt(start, buffer, count);
    unsigned long last = count;
    while (last > 0 && IsXmlSpace(buffer[last - 1])) --last;
    if (last == 0) {
      stop = start;
      continue;
    }
    // The tail's last byte that is not whitespace is buffer[last - 1].
    const std::int64_t tag = start + last - static_cast<std::int64_t>(close.size());
    if (tag < 1) return end;
    char tail[16];
    // The tag may straddle two chunks: with start 488 and last 3, a tag of 7 bytes begins at 484,
    // ahead of the buffer, and is read again whole.
    if (last < close.size()) ReadAt(tag, tail, static_cast<unsigned long>(close.size()));
    const char* at = last < close.size() ? tail : buffer + last - close.size();
    return std::string_view(at, close.size()) == close ? tag : end;
  }
  return end;
}

// Reads and writes move the file pointer instead of passing an offset: under Wine an
// offset (OVERLAPPED) costs a server round trip per call, the pointer does not.
bool TLogHandle::Seek(std::int64_t offset) const {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return SetFilePointerEx(FHandle.Get(), to, nullptr, FILE_BEGIN);
}

void TLogHandle::ReadAt(std::int64_t offset, char* buffer, unsigned long count) const {
  DWORD got = 0;
  // A short read counts as a failure, so callers never see a partly filled buffer. A count of 0
  // passes, which lets Head return an empty string for an empty file.
  if (!Seek(offset) || !ReadFile(FHandle.Get(), buffer, count, &got, nullptr) || got != count)
    throw vcl::EReadError(L"Stream read error");
}

void TLogHandle::WriteAt(std::int64_t offset, std::string_view bytes) {
  DWORD written = 0;
  if (!Seek(offset) ||
      !WriteFile(FHandle.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                 nullptr) ||
      written != bytes.size())
    throw vcl::EWriteError(L"Stream write error");
}

void TLogHandle::Truncate(std::int64_t size) {
  // SetEndOfFile cuts at the file pointer, hence the Seek before it.
  if (!Seek(size) || !SetEndOfFile(FHandle.Get())) throw vcl::EWriteError(L"Stream write error");
}

}  // namespace kwlog
