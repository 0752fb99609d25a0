#include <windows.h>

#include "src/core/ReportStore.h"

#include <algorithm>

#include "platform/classes/Streams.h"
#include "platform/rtl/Handles.h"

namespace kwlog {

namespace {

[[noreturn]] void CannotCreate(const vcl::String& Path) {
  vcl::RaiseFileError(Path, true, GetLastError());
}

void WriteNewFile(const vcl::String& Path, const std::string& Bytes) {
  vcl::THandle file(CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) CannotCreate(Path);
  DWORD written = 0;
  if (!WriteFile(file.Get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &written, nullptr) ||
      written != Bytes.size())
    CannotCreate(Path);
}

// Removes a folder that holds files only.
void RemoveFolder(const vcl::String& Folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((Folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW((Folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(Folder.c_str());
}

void FillFolder(const vcl::String& Folder, const vcl::String& Text,
                const std::vector<vcl::String>& Files) {
  WriteNewFile(Folder + L"\\" + KwLStoredReportText, vcl::ToUtf8(Text));
  for (size_t i = 0; i < Files.size(); ++i) {
    const vcl::String& file = Files[i];
    const bool named = std::find(Files.begin(), Files.begin() + i, file) != Files.begin() + i;
    if (named || !vcl::FileExists(file)) continue;
    const vcl::String copy = Folder + L"\\" + vcl::ExtractFileName(file);
    if (!CopyFileW(file.c_str(), copy.c_str(), TRUE)) CannotCreate(copy);
  }
}

}  // namespace

void StoreReport(const vcl::String& Folder, const vcl::String& Text,
                 const std::vector<vcl::String>& Files) {
  const vcl::String parent = vcl::ExtractFilePath(Folder);
  if (!parent.empty()) CreateDirectoryW(parent.c_str(), nullptr);
  const vcl::String temporary = Folder + KwLStoringSuffix;
  if (!CreateDirectoryW(temporary.c_str(), nullptr)) CannotCreate(temporary);
  try {
    FillFolder(temporary, Text, Files);
    if (!MoveFileExW(temporary.c_str(), Folder.c_str(), 0)) CannotCreate(Folder);
  } catch (...) {
    RemoveFolder(temporary);
    throw;
  }
}

}  // namespace kwlog
