/*
 * Appends finished entry bytes to a text or XML log through a handle that is open only while the
 * caller's lock is held. Constructing a TLogFile takes the lock and opens the file, AppendEntries
 * writes, and destruction closes the handle and gives the lock back. An XML append overwrites the
 * closing tag at the file's end and puts it back behind the new entries. Reads and writes pass
 * explicit offsets, so no file position carries over between calls.
 */
#include <windows.h>

#include "src/core/LogFileIO.h"

#include <algorithm>
#include <atomic>

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "src/core/LogCnst.h"
#include "src/core/LogWriteSeams.h"

namespace kwlog {

namespace {

constexpr DWORD kScanChunk = 512;
// Pauses between attempts on a file that another opener holds: 1, 2, 4, 8, 8, ... ms. They
// stay short because a busy log is free only between two of its writers' closes and opens.
constexpr DWORD kFirstPause = 1;
constexpr DWORD kLongestPause = 8;

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED ov = {};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return ov;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::atomic<TLogWriteProbe> gWriteProbe{nullptr};

}  // namespace

TLogWriteProbe SetLogWriteProbe(TLogWriteProbe Probe) { return gWriteProbe.exchange(Probe); }

std::string LogEntryBytes(bool Xml, const vcl::String& AName, const vcl::String& AValue) {
  const std::string value = vcl::ToUtf8(AValue);
  if (!Xml) return value;
  const std::string name = vcl::ToUtf8(AName);
  std::string entry;
  entry.reserve(2 * name.size() + value.size() + 15);
  entry.append("  <").append(name).append(">").append(value);
  entry.append("\r\n  </").append(name).append(">\r\n");
  return entry;
}

// Each attempt enters the lock anew and a failed one leaves it before sleeping, so other threads
// can use it meanwhile. After success it stays held until the destructor. With RetryMs 0 a sharing
// violation raises after one attempt.
TLogFile::TLogFile(const vcl::String& path, vcl::TCriticalSection& Lock, unsigned long RetryMs)
    : FLock(Lock) {
  const ULONGLONG deadline = GetTickCount64() + RetryMs;
  for (DWORD pause = kFirstPause;; pause = std::min(2 * pause, kLongestPause)) {
    FLock.Enter();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read at once, before another call can change it: OPEN_ALWAYS sets ERROR_ALREADY_EXISTS even
    // on success, which tells an existing file from a new one.
    const DWORD code = GetLastError();
    if (h != INVALID_HANDLE_VALUE) {
      FHandle = h;
      FCreated = code != ERROR_ALREADY_EXISTS;
      return;
    }
    FLock.Leave();
    const ULONGLONG now = GetTickCount64();
    if (code != ERROR_SHARING_VIOLATION || now >= deadline) {
      const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
      vcl::RaiseFileError(path, !existed, code);
    }
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, deadline - now)));
  }
}

TLogFile::~TLogFile() {
  // Closed before the lock is left, or the next thread's open could meet a sharing violation from
  // this handle.
  CloseHandle(FHandle);
  FLock.Leave();
}

std::int64_t TLogFile::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(FHandle, &size)) throw vcl::EReadError(L"Stream read error");
  return size.QuadPart;
}

// Skips trailing whitespace backwards in chunks: for end 1300 they start at 788, 276 and 1. Gives
// end itself when the last text is not the closing tag, so the caller appends there.
std::int64_t TLogFile::CloseTagStart(std::int64_t end) const {
  const std::string_view close = KwLXmlClose;
  char buffer[kScanChunk];
  for (std::int64_t stop = end; stop > 1;) {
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
    // The tag may begin in the chunk before this one, so it is read again whole; tail limits
    // KwLXmlClose to 16 bytes.
    if (last < close.size()) ReadAt(tag, tail, static_cast<unsigned long>(close.size()));
    const char* at = last < close.size() ? tail : buffer + last - close.size();
    return std::string_view(at, close.size()) == close ? tag : end;
  }
  return end;
}

void TLogFile::ReadAt(std::int64_t offset, char* buffer, unsigned long count) const {
  OVERLAPPED ov = At(offset);
  DWORD got = 0;
  if (!ReadFile(FHandle, buffer, count, &got, &ov) || got != count)
    throw vcl::EReadError(L"Stream read error");
}

void TLogFile::AppendEntries(bool Xml, std::string_view Entries) {
  if (TLogWriteProbe probe = gWriteProbe.load()) probe();
  if (!Xml) {
    WriteAt(Size(), Entries);
    return;
  }
  if (FCreated) WriteAt(0, KwLXmlHeader);
  const std::int64_t end = Size();
  std::string tail;
  tail.reserve(Entries.size() + KwLXmlClose.size());
  tail.append(Entries).append(KwLXmlClose);
  // The file needs no truncating: the new tail covers the old tag, and whatever remains past it is
  // whitespace that the next scan skips.
  WriteAt(FCreated ? end : CloseTagStart(end), tail);
}

void TLogFile::WriteAt(std::int64_t offset, std::string_view bytes) {
  OVERLAPPED ov = At(offset);
  DWORD written = 0;
  if (!WriteFile(FHandle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &ov) ||
      written != bytes.size())
    throw vcl::EWriteError(L"Stream write error");
}

}  // namespace kwlog
