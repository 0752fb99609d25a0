/*
 * Creates scratch files and folders under names not yet taken in the user's temporary folder, and
 * reads files back whole. The callers get paths, and deleting what lies there is left to them.
 */
#include <windows.h>

#include "bench/common/TempFiles.h"

#include "platform/rtl/Handles.h"

namespace kwbench {

std::wstring WriteTempFile(const std::string& bytes) {
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // With 0 as the number, the call picks a free name and creates the empty file to reserve it, so
  // CREATE_ALWAYS below opens a file that already exists.
  GetTempFileNameW(dir, L"KWB", 0, path);
  const kwlog::vcl::THandle file(
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return path;
}

std::wstring MakeTempFolder(const std::wstring& Tag) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring base = std::wstring(dir) + L"kwlog-bench-" + Tag + L"-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-";
  // CreateDirectoryW fails on a name that exists, so folders left by an earlier process with the
  // same id are passed over.
  for (unsigned n = 0;; ++n) {
    const std::wstring path = base + std::to_wstring(n);
    if (CreateDirectoryW(path.c_str(), nullptr)) return path;
  }
}

std::string ReadBytes(const std::wstring& path) {
  const kwlog::vcl::THandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size;
  GetFileSizeEx(file.Get(), &size);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  return bytes;
}

}  // namespace kwbench
