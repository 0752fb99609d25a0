/*
 * Derives the names from one stem, the log's path without its extension, and one stamp down to
 * milliseconds, formatted once so that all names agree.
 */
#include "src/exceptions/ReportFiles.h"

namespace kwlog {

TKwReportFiles ReportFilesFor(const vcl::String& LogFile, vcl::TDateTime When) {
  const vcl::String stem = vcl::ChangeFileExt(LogFile, L"");
  TKwReportFiles files;
  files.Stamp = vcl::FormatDateTime(L"yyyymmdd-hhnnss-zzz", When);
  files.MiniDump = stem + L"-" + files.Stamp + L".dmp";
  files.SideLog = stem + L"-" + files.Stamp + vcl::ExtractFileExt(LogFile);
  files.StoredReport = stem + L"-reports\\" + files.Stamp;
  return files;
}

}  // namespace kwlog
