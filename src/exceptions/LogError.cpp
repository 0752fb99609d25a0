#include "src/exceptions/LogError.h"

#include "platform/forms/HookChain.h"
#include "platform/rtl/ScopeExit.h"
#include "src/exceptions/CrashCapture.h"
#include "src/exceptions/ReportFiles.h"
#include "src/exceptions/SystemQueries.h"

namespace kwlog {

using vcl::String;

namespace {

constexpr int DescriptionBufferSize = 1024;

}  // namespace

// E's raise address is the current exception's in the message loop, and also serves the
// reports of crashes that no catch block handles.
String TKwExceptionLog::StandardDescription(vcl::Exception* E) {
  wchar_t buffer[DescriptionBufferSize] = {};
  int length = vcl::ExceptionErrorMessage(E, E->RaiseAddress(), buffer, DescriptionBufferSize);
  return String(buffer, static_cast<size_t>(length));
}

void TKwExceptionLog::Create(vcl::TComponent* AOwner) {
  TKwLogBase::Create(AOwner);
  FMapFile.reset(new TKwMapFile());
  FMapFile->SetMapFileName(vcl::ChangeFileExt(QueryExeName(), L".map"));
  FMapFile->SetMapFileBase(CodeBaseOfModule());
  if (ComponentState().Contains(vcl::csDesigning)) return;
  // Where the application's window cannot be made (no desktop) there is no message loop
  // to hook; the process-wide capture still reports, without a dialog.
  vcl::TApplication* application = vcl::ApplicationIfAvailable();
  if (!application) return;
  vcl::InstallChained(application, &vcl::TApplication::OnException,
                      &vcl::TApplication::SetOnException,
                      vcl::TExceptionEvent(this, &TKwExceptionLog::DoException), FoldOnException);
}

// Leaves the chain of the application's exception event: the handler saved from it goes
// back only while this logger is the installed one, and never one of a destroyed component.
// An application object that was never made was never hooked, and is not made here.
TKwExceptionLog::~TKwExceptionLog() {
  crashcapture::Leave(this);
  if (vcl::TApplication* application = vcl::ExistingApplication())
    vcl::RemoveChained(application, &vcl::TApplication::OnException,
                       &vcl::TApplication::SetOnException, FoldOnException);
}

void TKwExceptionLog::DoException(vcl::TObject* Sender, vcl::Exception* E) {
  if (InternalProcessing) {
    vcl::Application->ShowException(E);
    return;
  }
  // Cleared on every way out, errors included, so that one failed report does not reduce
  // every later exception to the bare message.
  InternalProcessing = true;
  vcl::TScopeExit done([this] {
    InternalProcessing = false;
    FShown = {};
  });
  ProcessException(Sender, E);
}

void TKwExceptionLog::ProcessException(vcl::TObject* Sender, vcl::Exception* E) {
  FoldOnException(Sender, E);
  FOnException(Sender, E);
  if (!Active() || !PassesFilter(*E, FFilter)) {
    vcl::Application->ShowException(E);
    return;
  }
  AnalyseSource(*E);
  if (!LogFile().empty()) WriteReport(Sender, E);
  switch (FErrorDialog) {
    case edNone:
      break;
    case edStandard:
      vcl::Application->ShowException(E);
      break;
    case edExtended:
      ShowErrorDialog(E);
      break;
  }
}

void TKwExceptionLog::AnalyseSource(const vcl::Exception& E) {
  if (!FOptions.Contains(laShowSourceLine) && !FFormats.Contains(lfSourceLine)) return;
  AnalyseAddress(E.RaiseAddress());
}

void TKwExceptionLog::WriteReport(vcl::TObject* Sender, vcl::Exception* E) {
  String LogText = BuildReport(*E, StandardDescription(E));
  NameMiniDump(ReportFilesFor(LogFile(), vcl::Now()).MiniDump);
  bool Accept = true;
  FOnSaveException(Sender, E, LogText, Accept);
  if (!Accept) return;
  LogText += SaveMiniDump(*E, nullptr, LogText);
  FShown = {LogText, FMiniDumpFile, false};
  WriteAsString(L"ERROR", LogText);
}

void TKwExceptionLog::ActivateMail(vcl::TObject*, bool IncludeScreenshot) {
  // The dialog's choice holds for this one mail only, also when the mail fails.
  const bool saved = SendTo()->AttachScreenShot();
  vcl::TScopeExit restore([this, saved] { SendTo()->SetAttachScreenShot(saved); });
  SendTo()->SetAttachScreenShot(IncludeScreenshot);
  SendLogByMail();
}

void TKwExceptionLog::ActiveWeb(vcl::TObject*) { SendLogByWWW(); }

void TKwExceptionLog::Publish(vcl::TPublisher<TKwExceptionLog>& p) {
  using T = TKwExceptionLog;
  p.Enum(L"ErrorDialog", &T::ErrorDialog, &T::SetErrorDialog, TKwLErrorDialogNames)
      .Default(edExtended);
  p.Set(L"FilterStandard", &T::FilterStandard, &T::SetFilterStandard, TKwExceptionStandardNames)
      .Default(KwAllStandardsMask);
  p.Set(L"FilterClasses", &T::FilterClasses, &T::SetFilterClasses, TKwExceptionClassNames)
      .Default(KwAllClassesMask);
  p.Set(L"FilterGraphics", &T::FilterGraphics, &T::SetFilterGraphics, TKwExceptionGraphicNames)
      .Default(KwAllGraphicsMask);
  p.Set(L"Formats", &T::Formats, &T::SetFormats, TKwLFormatNames).Default(KwDefaultFormatsMask);
  p.Set(L"Options", &T::Options, &T::SetOptions, TKwLAOptionNames).Default(KwDefaultLAOptionsMask);
  p.Boolean(L"CatchAll", &T::CatchAll, &T::SetCatchAll).Default(true);
  p.Enum(L"MiniDump", &T::MiniDump, &T::SetMiniDump, TKwLMiniDumpNames).Default(mdNone);
  p.String(L"MapFileSearchPath", &T::MapFileSearchPath, &T::SetMapFileSearchPath);
  p.Event(L"OnException", &T::OnException, &T::SetOnException);
  p.Event(L"OnSaveException", &T::OnSaveException, &T::SetOnSaveException);
}

KW_REGISTER_CLASS(TKwExceptionLog, TKwLogBase)

}  // namespace kwlog
