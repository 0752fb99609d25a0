/*
 * Keeps the process's single exception logger in a static holder that a mutex guards. Installing
 * builds and configures a new logger in a local and moves it into the holder as the last step, so
 * a setting that raises leaves nothing installed and a later install can try again. Uninstalling
 * destroys the logger under the same lock.
 */
#include "src/capi/CrashReporter.h"

#include <mutex>
#include <string>

#include "src/capi/CLogs.h"
#include "src/capi/CallStatus.h"

namespace kwlog::capi {

namespace {

struct TReporter {
  std::mutex Lock;
  vcl::TOwned<TKwExceptionLog> Log;
};

// Made on the first call; C++ initialises such a static once even when several threads arrive
// together.
TReporter& Reporter() {
  static TReporter reporter;
  return reporter;
}

// on_report sees each report as the logger is about to write it.
TKwLSaveExceptionEvent ReportEvent(TKwExceptionLog& Log, kwlog_report_fn OnReport, void* User) {
  // Captures the function and its user pointer by value, because the settings they come from may
  // be gone when a crash is reported.
  return TKwLSaveExceptionEvent::Bind(
      &Log, [OnReport, User](vcl::TObject*, vcl::Exception*, vcl::String& LogText, bool&) {
        // The UTF-8 copy lives only for this call, so on_report must copy whatever text it wants
        // to keep.
        const std::string report = vcl::ToUtf8(LogText);
        OnReport(report.c_str(), User);
      });
}

}  // namespace

void ConfigureExceptionLog(TKwExceptionLog& Log, const TCrashSettings& Settings) {
  SetLogFileAsGiven(Log, Settings.LogPath, Settings.Format);
  Log.SetFormats(Settings.Sections);
  if (Settings.MapFile) Log.MapFile()->SetMapFileName(*Settings.MapFile);
  if (Settings.MapSearchPath) Log.SetMapFileSearchPath(*Settings.MapSearchPath);
  Log.SetMiniDump(Settings.MiniDump);
  // The logger catches process-wide by default; the config asks for it.
  Log.SetCatchAll(Settings.CatchAll);
  Log.SetErrorDialog(Settings.Dialog);
  if (Settings.UploadUrl) Log.SendTo()->SetUploadURL(*Settings.UploadUrl);
  if (Settings.OnReport) Log.SetOnSaveException(ReportEvent(Log, Settings.OnReport, Settings.User));
  // Comes last, so that the address, the dialog and the report event are set before the logger
  // starts to work.
  Log.SetActive(true);
}

void InstallCrashReporter(const TCrashSettings& Settings) {
  TReporter& reporter = Reporter();
  std::lock_guard<std::mutex> hold(reporter.Lock);
  if (reporter.Log)
    throw ECApiError(KWLOG_ERROR_STATE,
                     "crash reporting is installed already; call kwlog_crash_uninstall first");
  // Owned by the local until the move below; when the configuration raises, it is freed and the
  // holder stays empty.
  vcl::TOwned<TKwExceptionLog> log(vcl::TComponent::New<TKwExceptionLog>(nullptr));
  ConfigureExceptionLog(*log, Settings);
  reporter.Log = std::move(log);
}

void UninstallCrashReporter() {
  TReporter& reporter = Reporter();
  std::lock_guard<std::mutex> hold(reporter.Lock);
  if (!reporter.Log) throw ECApiError(KWLOG_ERROR_STATE, "crash reporting is not installed");
  reporter.Log.reset();
}

}  // namespace kwlog::capi
