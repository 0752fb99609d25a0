// A report's folder written whole or not at all: its files go into it under a temporary
// name, and it takes its final name by one rename once complete, so that a folder under a
// final name is always whole and a crash while writing leaves at most a temporary one
// behind. The one writer of the stored reports of crashes (ReportStore.h) and of the upload
// queue (ReportQueue.h). Internal to the log core.
#pragma once

#include <string_view>

#include "platform/rtl/Strings.h"

namespace kwlog {

class TReportFolder {
 public:
  /// Creates the folder Temporary, which must not exist yet (its missing parents are made).
  /// Raises EFCreateError naming it.
  explicit TReportFolder(const vcl::String& Temporary);
  /// Removes the folder with all it holds unless it was committed.
  ~TReportFolder();
  TReportFolder(const TReportFolder&) = delete;
  TReportFolder& operator=(const TReportFolder&) = delete;

  /// The folder with a trailing '\': the temporary one, the final one once committed.
  const vcl::String& Path() const { return FPath; }
  bool Committed() const { return FCommitted; }
  /// Writes Bytes as the new file Name, relative to the folder ("part\file" makes the
  /// subfolder), and returns its full path. Raises EFCreateError naming the file.
  vcl::String Write(const vcl::String& Name, std::string_view Bytes);
  /// Copies the file Source as Name, as Write does.
  vcl::String Copy(const vcl::String& Source, const vcl::String& Name);
  /// Renames the folder to Final, which must not exist; from then on it is kept. Raises
  /// EFCreateError naming Final, leaving the folder under its temporary name.
  void Commit(const vcl::String& Final);

 private:
  /// The full path of Name, its subfolder made.
  vcl::String PlaceOf(const vcl::String& Name);

  vcl::String FPath;
  bool FCommitted = false;
};

/// Creates every missing folder of Folder; false (with the system's error as the last error)
/// when it is then still no folder.
bool ForceFolders(const vcl::String& Folder);

/// Removes Folder with everything under it; what cannot go stays.
void RemoveFolderTree(const vcl::String& Folder);

}  // namespace kwlog
