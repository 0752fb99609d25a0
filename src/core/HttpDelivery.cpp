// SendLogByHTTP and the logger's side of the upload queue: the report made of the settings,
// stored, queued, and the worker that uploads it started, woken or stopped.
#include "src/core/LogBase.h"

#include <optional>

#include "platform/rtl/Exceptions.h"
#include "src/core/ReportQueue.h"
#include "src/core/Screenshot.h"
#include "src/core/UploadReport.h"
#include "src/core/UploadUrl.h"
#include "src/core/UploadWorker.h"

namespace kwlog {

using vcl::String;

namespace {

constexpr int FirstLine = 1;

// UploadFields: every non-empty line is "name=value", split at its first '='.
std::vector<std::pair<String, String>> UploadFieldsOf(const TKwLSendTo& S) {
  std::vector<std::pair<String, String>> fields;
  for (int i = 0; i < S.UploadFields()->Count(); ++i) {
    const String line = S.UploadFields()->Get(i);
    if (line.empty()) continue;
    // Only the first '=' splits: "a=b=c" gives the name "a" and the value "b=c", and "a=" gives an
    // empty value. "abc" and "=b" raise.
    const size_t at = line.find(L'=');
    if (at == String::npos || at == 0)
      throw vcl::EConvertError(L"UploadFields line " + vcl::IntToStr(i + FirstLine) + L" " +
                               vcl::ShownText(line, L"'") + L" is not name=value");
    fields.emplace_back(line.substr(0, at), line.substr(at + 1));
  }
  return fields;
}

// The path is made absolute here, so a later change of the current directory does not matter. The
// last member, the part's text, stays empty for a file.
upload::TReportPart FilePart(const String& Part, const String& Path) {
  return {Part, vcl::ExtractFileName(Path), vcl::ExpandFileName(Path), {}};
}

}  // namespace

// Returns once the report is queued and the worker started or woken; it does not wait for the
// upload's result.
void TKwLogBase::SendLogByHTTP() {
  TKwLReportExtras extras;
  extras.Screenshot = FSendTo->AttachScreenShot();
  std::unique_ptr<TKwLStagedReport> report = StageReport(extras);
  QueueReport(*report, true);
}

std::unique_ptr<TKwLStagedReport> TKwLogBase::StageReport(const TKwLReportExtras& Extras) {
  const TKwLSendTo& S = *FSendTo;
  // The result is dropped: the call stands first so that an error it raises comes before any
  // screenshot is taken or report staged.
  upload::ParseUploadUrl(S.UploadURL());
  upload::TReportContent content;
  content.Fields = UploadFieldsOf(S);
  content.Signature = Extras.Signature;
  if (!Extras.DumpFile.empty())
    content.Parts.push_back(FilePart(L"upload_file_minidump", Extras.DumpFile));
  if (!Extras.ReportText.empty())
    content.Parts.push_back({L"report", L"report.txt", {}, vcl::ToUtf8(Extras.ReportText)});
  if (!FLogFile.empty()) content.Parts.push_back(FilePart(L"log", FLogFile));
  // Declared outside the block so that it lives until Stage has returned, since the part names its
  // file only by path.
  std::optional<TScreenshotFile> screenshot;
  if (Extras.Screenshot) {
    screenshot.emplace(S.ScreenshotFormat());
    content.Parts.push_back({L"screenshot", L"screenshot.bmp", screenshot->FileName(), {}});
  }
  for (int i = 0; i < S.AdditionalFiles()->Count(); ++i)
    content.Parts.push_back(
        FilePart(L"attachment_" + vcl::IntToStr(i + 1), S.AdditionalFiles()->Get(i)));
  return upload::TReportQueue(S.QueueFolderPath()).Stage(content);
}

void TKwLogBase::QueueReport(TKwLStagedReport& Report, bool UploadNow) {
  // Takes the folder from the report, not from the settings, which may have changed since it was
  // staged.
  const upload::TReportQueue queue(Report.QueueFolder());
  const upload::TQueueResult result = queue.Queue(Report);
  upload::WriteDroppedNote(UnkeptLogTarget(), queue.Folder(), result.Dropped);
  if (UploadNow) StartUploads(false);
}

// Errors of the library's exception type end as a note in the log instead of reaching the caller;
// others pass through.
void TKwLogBase::SendQueuedReports() {
  if (FSendTo->UploadURL().empty() || ComponentState().Contains(vcl::csDesigning)) return;
  try {
    StartUploads(true);
  } catch (const vcl::Exception& e) {
    upload::WriteUploadNote(UnkeptLogTarget(), L"Queued reports are not sent: " + e.Message());
  }
}

void TKwLogBase::StartUploads(bool RetryNow) {
  if (FSendTo->UploadURL().empty() || ComponentState().Contains(vcl::csDesigning)) return;
  const upload::TUploadTarget target{FSendTo->UploadURL(), FSendTo->QueueFolderPath(),
                                     UnkeptLogTarget(), FOnUploaded.Assigned()};
  // A worker is kept only while its whole target is equal. A changed address, folder, log setting
  // or the presence of an OnUploaded handler replaces it.
  if (FUploader && FUploader->Target() == target) {
    FUploader->Wake(RetryNow);
    return;
  }
  // The old worker goes first; should Start raise, no worker is left and the next call tries
  // again.
  StopUploads();
  FUploader.reset(upload::TUploadWorker::Start(this, target));
}

void TKwLogBase::StopUploads() { FUploader.reset(); }

// Without the kept file: the worker may outlive this logger, and its notes are rare.
TLogTarget TKwLogBase::UnkeptLogTarget() const {
  return {FLogFile, FFormatting, nullptr, FMaxLogSize, FMaxLogFiles};
}

// Needs an assigned OnUploaded, as it does not test for one; the target tells the worker whether
// there is one.
void TKwLogBase::DoUploaded(const String& ReportFolder, int StatusCode, const String& Answer) {
  FOnUploaded(this, ReportFolder, StatusCode, Answer);
}

}  // namespace kwlog
