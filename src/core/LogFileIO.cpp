#include <windows.h>

#include "src/core/LogFileIO.h"

#include <algorithm>

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"

namespace kwlog {

namespace {

constexpr DWORD kScanChunk = 512;

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED ov = {};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return ov;
}

}  // namespace

TLogFile::TLogFile(const vcl::String& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    vcl::RaiseFileError(path, !existed, code);
  }
  FHandle = h;
  FCreated = GetLastError() != ERROR_ALREADY_EXISTS;
}

TLogFile::~TLogFile() { CloseHandle(FHandle); }

std::int64_t TLogFile::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(FHandle, &size)) throw vcl::EReadError(L"Stream read error");
  return size.QuadPart;
}

std::int64_t TLogFile::LastTagStart(std::int64_t end) const {
  char buffer[kScanChunk];
  for (std::int64_t stop = end; stop > 1;) {
    const std::int64_t start = std::max<std::int64_t>(1, stop - kScanChunk);
    const auto count = static_cast<unsigned long>(stop - start);
    ReadAt(start, buffer, count);
    for (unsigned long i = count; i > 0; --i)
      if (buffer[i - 1] == '<') return start + i - 1;
    stop = start;
  }
  return end;
}

void TLogFile::ReadAt(std::int64_t offset, char* buffer, unsigned long count) const {
  OVERLAPPED ov = At(offset);
  DWORD got = 0;
  if (!ReadFile(FHandle, buffer, count, &got, &ov) || got != count)
    throw vcl::EReadError(L"Stream read error");
}

void TLogFile::WriteAt(std::int64_t offset, std::string_view bytes) {
  OVERLAPPED ov = At(offset);
  DWORD written = 0;
  if (!WriteFile(FHandle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &ov) ||
      written != bytes.size())
    throw vcl::EWriteError(L"Stream write error");
}

}  // namespace kwlog
