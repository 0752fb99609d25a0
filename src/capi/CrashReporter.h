// The exception logger of the C interface: one per process, set up from a crash config.
#pragma once

#include "src/capi/CrashSettings.h"

namespace kwlog::capi {

/// Sets Log up as Settings say (the log file's name as given, the report's sections, the map
/// file, the dialog, on_report run with each report before it is written) and activates it.
/// What this build lacks (process-wide capture, minidumps, maps of other modules, upload)
/// raises KWLOG_ERROR_UNAVAILABLE before Log is changed.
void ConfigureExceptionLog(TKwExceptionLog& Log, const TCrashSettings& Settings);

/// Makes the process's exception logger from Settings; KWLOG_ERROR_STATE while there is one.
void InstallCrashReporter(const TCrashSettings& Settings);
/// Frees the process's exception logger; KWLOG_ERROR_STATE when there is none.
void UninstallCrashReporter();

}  // namespace kwlog::capi
