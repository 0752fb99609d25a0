// The exception logger of the C interface: one per process, set up from a crash config.
#pragma once

#include "src/capi/CrashSettings.h"

namespace kwlog::capi {

/// Sets Log up as Settings say: the log file's name as given, the report's sections, the map
/// file and the folders of other modules' maps, the minidump, process-wide capture or the
/// message loop's alone, the dialog and the server its "Send report" uploads to, on_report
/// run with each report before it is written; then activates it, which sends the reports
/// an earlier run queued.
void ConfigureExceptionLog(TKwExceptionLog& Log, const TCrashSettings& Settings);

/// Makes the process's exception logger from Settings; KWLOG_ERROR_STATE while there is one.
void InstallCrashReporter(const TCrashSettings& Settings);
/// Frees the process's exception logger; KWLOG_ERROR_STATE when there is none.
void UninstallCrashReporter();

}  // namespace kwlog::capi
