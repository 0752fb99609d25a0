// Names of the files one report leaves beside its log, all made from the log's name and the
// moment of the report, so that they sort and match up: the minidump, the file a dying
// process writes the report into when the log is out of reach, and the stored report.
#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace kwlog {

struct TKwReportFiles {
  /// The moment of the report: yyyymmdd-hhnnss-zzz (local time).
  vcl::String Stamp;
  /// <log without extension>-<stamp>.dmp
  vcl::String MiniDump;
  /// <log without extension>-<stamp><log extension>: the report of a dying process when
  /// the log itself could not be written without waiting long.
  vcl::String SideLog;
  /// <log without extension>-reports\<stamp>: the stored report (report text, log, dump)
  /// of a dying process, for a later delivery step.
  vcl::String StoredReport;
};

/// The files of a report made at When by a logger writing to LogFile.
TKwReportFiles ReportFilesFor(const vcl::String& LogFile, vcl::TDateTime When);

}  // namespace kwlog
