/*
 * Writes the text first, then the files, into a folder beside the target, and commits it last.
 */
#include "src/core/ReportStore.h"

#include <algorithm>

#include "src/core/ReportFolder.h"

namespace kwlog {

void StoreReport(const vcl::String& Folder, const vcl::String& Text,
                 const std::vector<vcl::String>& Files) {
  TReportFolder folder(Folder + KwLStoringSuffix);
  folder.Write(KwLStoredReportText, vcl::ToUtf8(Text));
  for (auto file = Files.begin(); file != Files.end(); ++file) {
    // The search stops at the current entry, so the first of equal names is the one copied: for a,
    // b, a the third is skipped.
    const bool named = std::find(Files.begin(), file, *file) != file;
    if (!named && vcl::FileExists(*file)) folder.Copy(*file, vcl::ExtractFileName(*file));
  }
  folder.Commit(Folder);
}

}  // namespace kwlog
