// The answer of ReadDirectoryChangesW read as the folder watcher reports it: which file
// changed and how, in the system's order.
#pragma once

#include <cstddef>
#include <vector>

#include "src/watchers/LogFile.h"

namespace kwlog::folderwatch {

/// One report of OnFileChange.
struct TFileChange {
  TKwFileAction Action = faAdded;
  vcl::String FileName;
  /// The name before a rename; empty otherwise.
  vcl::String OldFileName;
  bool operator==(const TFileChange&) const = default;
};

/// The changes in Bytes bytes of FILE_NOTIFY_INFORMATION records, in their order. A rename's
/// old and new name (two records in a row) become one faRenamed; an old name with no new
/// one after it (moved out of sight) becomes faRemoved, a new name with no old one before it
/// (moved in) faAdded. Records of an unknown action are skipped. No records at all, or a
/// record that runs past the end, means the system lost changes: the answer ends with one
/// faOverflow there.
std::vector<TFileChange> DecodeFileChanges(const void* Records, std::size_t Bytes);

}  // namespace kwlog::folderwatch
