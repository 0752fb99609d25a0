// "Send report": the report of the exception on screen stored with its minidump and its
// signature, shown to the user in the consent dialog and queued for the upload only when the
// user says Send.
#include "src/exceptions/LogError.h"

#include "platform/rtl/Format.h"
#include "src/core/UploadReport.h"
#include "src/exceptions/LogSendDlg.h"
#include "src/exceptions/SystemQueries.h"

namespace kwlog {

using vcl::String;

namespace {

/// How many frames of the stack make two faults one.
constexpr size_t SignatureFrames = 8;

String CodePlace(const void* Address) {
  const TKwCodeModule module = QueryCodeModule(Address);
  if (!module.Handle) return vcl::Format(L"%p", {Address});
  const auto offset =
      reinterpret_cast<std::uintptr_t>(Address) - reinterpret_cast<std::uintptr_t>(module.Handle);
  return module.FileName + L"+" + vcl::IntToHex(offset, 1);
}

}  // namespace

String TKwExceptionLog::ReportSignature(const vcl::Exception& E) const {
  String signature = String(E.ClassName()) + L"|" + CodePlace(E.RaiseAddress());
  size_t frames = 0;
  for (const void* ret : E.StackTrace()) {
    if (frames++ == SignatureFrames) break;
    signature += L"|" + CodePlace(static_cast<const char*>(ret) - 1);
  }
  return signature;
}

void TKwExceptionLog::ActivateUpload(vcl::TObject*, bool IncludeScreenshot) {
  TKwLReportExtras extras;
  extras.Screenshot = IncludeScreenshot;
  extras.ReportText = FShown.Text;
  extras.DumpFile = FShown.MiniDump;
  if (FDialogException) extras.Signature = ReportSignature(*FDialogException);
  std::unique_ptr<TKwLStagedReport> report = StageReport(extras);
  vcl::TOwned<TfrmKwLogSendReport> consent(vcl::TCustomForm::CreateNew<TfrmKwLogSendReport>(this));
  consent->SetFiles(report->Files());
  if (consent->ShowModal() != vcl::mrOk) return;
  if (!consent->EMail().empty()) report->AddField(L"email", consent->EMail());
  if (!consent->Comments().empty()) report->AddField(L"comments", consent->Comments());
  QueueReport(*report, !FShown.Dying);
}

}  // namespace kwlog
