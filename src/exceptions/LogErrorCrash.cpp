// The exception logger's part in the process-wide capture and its minidumps.
#include "platform/forms/Application.h"
#include "platform/rtl/ScopeExit.h"
#include "src/core/ReportStore.h"
#include "src/exceptions/CrashCapture.h"
#include "src/exceptions/LogError.h"
#include "src/exceptions/MiniDump.h"
#include "src/exceptions/ReportFiles.h"
#include "src/exceptions/ReportSections.h"

namespace kwlog {

using vcl::String;

namespace {

// The exception being handled, in a line: its message, for other types its type too.
String FailureText() {
  if (vcl::Exception* failure = vcl::ExceptObject()) return failure->Message();
  const vcl::EForeignException foreign(std::current_exception());
  const String name = foreign.ClassName();
  return foreign.Message().empty() ? name : name + L": " + foreign.Message();
}

}  // namespace

void TKwExceptionLog::SetActive(bool Value) {
  TKwLogBase::SetActive(Value);
  UpdateCapture();
}

void TKwExceptionLog::SetCatchAll(bool Value) {
  FCatchAll = Value;
  UpdateCapture();
}

void TKwExceptionLog::SetMiniDump(TKwLMiniDump Value) {
  FMiniDump = Value;
  if (Value != mdNone && !ComponentState().Contains(vcl::csDesigning)) PrepareMiniDumps();
}

void TKwExceptionLog::UpdateCapture() {
  if (Active() && FCatchAll && !ComponentState().Contains(vcl::csDesigning))
    crashcapture::Join(this);
  else
    crashcapture::Leave(this);
}

void TKwExceptionLog::NameMiniDump(const String& Path) {
  FMiniDumpFile = FMiniDump == mdNone ? String() : Path;
}

String TKwExceptionLog::SaveMiniDump(const vcl::Exception& E, const void* ExceptionPointers,
                                     const String& LogText) {
  if (FMiniDumpFile.empty()) return String();
  const String failure = WriteMiniDump(FMiniDumpFile, FMiniDump, E, ExceptionPointers, LogText);
  if (failure.empty()) {
    AddLogCompanion(FMiniDumpFile);
    return String();
  }
  FMiniDumpFile.clear();
  return ReportNote(L"Minidump not written: " + failure, !TextFormatting());
}

void TKwExceptionLog::ReportFatal(const TKwCrash& Crash) {
  vcl::Exception& E = *Crash.E;
  if (!PassesFilter(E, FFilter)) return;
  AnalyseSource(E);
  const String report = LogFile().empty() ? String() : SaveFatalReport(Crash);
  if (Crash.CanShowDialog) ShowFatalMessage(&E, report);
}

// The report written without waiting long, then stored with the log and the dump for a
// delivery step after the process has gone.
String TKwExceptionLog::SaveFatalReport(const TKwCrash& Crash) {
  vcl::Exception& E = *Crash.E;
  const TKwReportFiles files = ReportFilesFor(LogFile(), vcl::Now());
  String LogText = BuildReport(E, StandardDescription(&E));
  NameMiniDump(files.MiniDump);
  bool Accept = true;
  try {
    FOnSaveException(this, &E, LogText, Accept);
  } catch (...) {
    LogText += ReportNote(L"OnSaveException failed: " + FailureText(), !TextFormatting());
    Accept = true;
  }
  if (!Accept) return String();
  LogText += SaveMiniDump(E, Crash.ExceptionPointers, LogText);
  const String written = WriteAsStringBounded(L"ERROR", LogText, files.SideLog);
  try {
    StoreReport(files.StoredReport, LogText, {LogFile(), written, FMiniDumpFile});
  } catch (...) {
  }
  return LogText;
}

// The message loop may be over (Run has returned): the dialog's own loop needs it again.
// Without the application object there is no desktop to show a dialog on.
void TKwExceptionLog::ShowFatalMessage(vcl::Exception* E, const String& Report) {
  vcl::TApplication* application = vcl::ExistingApplication();
  if (FErrorDialog == edNone || !application) return;
  if (application->Terminated()) application->ResetTerminated();
  InternalProcessing = true;
  FShown = {Report, Report.empty() ? String() : FMiniDumpFile, true};
  vcl::TScopeExit done([this] {
    InternalProcessing = false;
    FShown = {};
  });
  if (FErrorDialog == edStandard)
    application->ShowException(E);
  else
    ShowErrorDialog(E);
}

}  // namespace kwlog
