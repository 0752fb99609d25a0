/*
 * Builds a folder under a temporary name and gives it its final name by one rename. The
 * constructor creates the folder, Write and Copy fill it through PlaceOf, and Commit renames it;
 * without a successful Commit the destructor removes the tree. ForceFolders and RemoveFolderTree
 * do the path work and also serve other callers.
 */
#include <windows.h>

#include "src/core/ReportFolder.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Handles.h"

namespace kwlog {

using vcl::String;

namespace {

[[noreturn]] void CannotCreate(const String& Path) {
  vcl::RaiseFileError(Path, true, GetLastError());
}

String WithoutDelimiter(const String& Folder) {
  return Folder.empty() || Folder.back() != L'\\' ? Folder : Folder.substr(0, Folder.size() - 1);
}

}  // namespace

// A component that cannot be made (a drive, a share) is only an error when the whole path
// is then still missing.
bool ForceFolders(const String& Folder) {
  const String path = vcl::IncludeTrailingPathDelimiter(Folder);
  DWORD error = ERROR_PATH_NOT_FOUND;
  // Makes the path from the top down: "C:\a\b\" tries "C:\a", then "C:\a\b". Indexes up to 2 are
  // passed over, which are the root of a drive or the two leading backslashes of a share.
  for (size_t at = path.find(L'\\'); at != String::npos; at = path.find(L'\\', at + 1))
    if (at > 2 && !CreateDirectoryW(path.substr(0, at).c_str(), nullptr)) error = GetLastError();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  // When the last failure was that the name exists, and the path is still no folder, something
  // else has that name; ERROR_DIRECTORY says so better.
  SetLastError(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
  return false;
}

void RemoveFolderTree(const String& Folder) {
  const String folder = vcl::IncludeTrailingPathDelimiter(Folder);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const String name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const String path = folder + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolderTree(path);
      } else {
        // DeleteFileW refuses a read-only file, so the attributes are reset first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(WithoutDelimiter(folder).c_str());
}

TReportFolder::TReportFolder(const String& Temporary)
    : FPath(vcl::IncludeTrailingPathDelimiter(Temporary)) {
  const String folder = WithoutDelimiter(FPath);
  const String parent = vcl::ExtractFilePath(folder);
  if (!parent.empty()) ForceFolders(parent);
  // Fails for a folder that exists already. As the constructor then throws, the destructor does
  // not run and that folder is left alone.
  if (!CreateDirectoryW(folder.c_str(), nullptr)) CannotCreate(folder);
}

TReportFolder::~TReportFolder() {
  if (!FCommitted) RemoveFolderTree(FPath);
}

String TReportFolder::PlaceOf(const String& Name) {
  const String path = FPath + Name;
  const size_t subfolder = Name.rfind(L'\\');
  if (subfolder != String::npos) {
    const String folder = FPath + Name.substr(0, subfolder);
    // Makes one level only: for "a\b\file" the folder "a" must be there already.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      CannotCreate(path);
  }
  return path;
}

String TReportFolder::Write(const String& Name, std::string_view Bytes) {
  const String path = PlaceOf(Name);
  // CREATE_NEW makes a second file of the same name an error instead of overwriting the first.
  vcl::THandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) CannotCreate(path);
  DWORD written = 0;
  if (!WriteFile(file.Get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &written, nullptr) ||
      written != Bytes.size())
    CannotCreate(path);
  return path;
}

String TReportFolder::Copy(const String& Source, const String& Name) {
  const String path = PlaceOf(Name);
  if (!CopyFileW(Source.c_str(), path.c_str(), TRUE)) CannotCreate(path);
  return path;
}

void TReportFolder::Commit(const String& Final) {
  const String folder = WithoutDelimiter(Final);
  // Without flags the move neither replaces an existing target nor copies to another volume, so it
  // stays a single rename.
  if (!MoveFileExW(WithoutDelimiter(FPath).c_str(), folder.c_str(), 0)) CannotCreate(folder);
  FPath = folder + L"\\";
  FCommitted = true;
}

}  // namespace kwlog
