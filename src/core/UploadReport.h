// A report on its way to the crash-collection server: what the exception logger adds to a
// logger's own settings, and a report stored under a temporary name that the user looks at
// before it is queued.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kwlog {

namespace upload {
class TReportQueue;
struct TStaging;
}  // namespace upload

/// What a report holds beyond its logger's settings.
struct TKwLReportExtras {
  /// Capture the screen into the report (sent as part "screenshot").
  bool Screenshot = false;
  /// The report text, sent as report.txt (part "report") when not empty.
  vcl::String ReportText;
  /// A minidump, sent as part "upload_file_minidump" when not empty.
  vcl::String DumpFile;
  /// Reports with the same non-empty signature count as one (field "count").
  vcl::String Signature;
};

/// One file of a stored report: where its copy lies and how big it is.
struct TKwLReportFile {
  vcl::String Path;
  std::int64_t Size = 0;
};

/// A report written under a temporary name in the queue folder and claimed by this object:
/// no upload sees it until it is queued, and freeing it unqueued removes it. Made by
/// TKwLogBase::StageReport.
class TKwLStagedReport {
 public:
  ~TKwLStagedReport();
  TKwLStagedReport(const TKwLStagedReport&) = delete;
  TKwLStagedReport& operator=(const TKwLStagedReport&) = delete;

  /// Every file that will be sent, in the order of the parts.
  const std::vector<TKwLReportFile>& Files() const { return FFiles; }
  /// A further form field (the user's e-mail address and comments).
  void AddField(const vcl::String& Name, const vcl::String& Value);
  /// The report's identifier, sent as field "guid".
  const vcl::String& Guid() const;
  /// The temporary folder (the queued one once queued), with a trailing '\'.
  const vcl::String& Folder() const;
  /// The queue it belongs to, with a trailing '\'.
  const vcl::String& QueueFolder() const { return FQueueFolder; }

 private:
  friend class upload::TReportQueue;
  TKwLStagedReport(vcl::String QueueFolder, std::unique_ptr<upload::TStaging> Staging) noexcept;

  vcl::String FQueueFolder;
  std::unique_ptr<upload::TStaging> FStaging;
  std::vector<TKwLReportFile> FFiles;
};

}  // namespace kwlog
