/*
 * Runs the thread that empties a report queue, one report per turn. Execute waits out a pause in
 * WaitForTurn, then UploadNext claims the first report it can get, Upload builds and posts the
 * body, and Answered removes, rejects or keeps the report. The owner's side acts through Wake and
 * Stop: FLock guards the flags both sides use, and two events end the waits. Stop and BeginUpload
 * decide under that lock whether the owner frees the worker or the worker frees itself.
 */
#include <windows.h>

#include "src/core/UploadWorker.h"

#include "platform/classes/Streams.h"
#include "platform/forms/Application.h"
#include "src/core/LogBase.h"
#include "src/core/LogWrite.h"
#include "src/core/UploadSeams.h"
#include "src/core/XmlText.h"

namespace kwlog::upload {

namespace {

using vcl::String;

// Each worker copies these two when it is constructed, so a change reaches only workers created
// later.
TRetryPauses Pauses;
TUploadTimeouts Timeouts;

std::int64_t UnixNowMs() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = (std::int64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  // FILETIME counts 100 ns steps from 1601: 10000 of them make a millisecond, and the constant is
  // the distance from 1601 to 1970 in milliseconds.
  return ticks / 10000 - 11644473600000LL;
}

std::string AnswerFileText(const THttpAnswer& Answer) {
  return "HTTP " + std::to_string(Answer.StatusCode) + "\r\n\r\n" + Answer.Body;
}

String JoinedNames(const std::vector<String>& Names) {
  String joined;
  for (const String& name : Names) joined += (joined.empty() ? L"" : L", ") + name;
  return joined;
}

// Rounds up, so a pause of 1 ms reads "1 s" and not "0 s".
String Seconds(std::int64_t Ms) { return vcl::IntToStr((Ms + 999) / 1000) + L" s"; }

}  // namespace

// The boundary is the report's guid, with a number added should a part hold it.
TMultipartBody ReportBody(const TClaimedReport& Report) {
  const TManifest& m = Report.Manifest;
  // All files are loaded before the body is begun, since the boundary has to be checked against
  // their bytes.
  std::vector<std::string> files;
  for (const TManifestFile& file : m.Files)
    files.push_back(vcl::LoadWholeFile(TReportQueue::PartPath(Report.Folder, file)));
  std::string boundary = "KwLogReportBoundary-" + vcl::ToUtf8(m.Guid);
  const auto held = [&](const std::string& b) {
    for (const auto& [name, value] : m.Fields)
      if (vcl::ToUtf8(value).find(b) != std::string::npos) return true;
    for (const std::string& bytes : files)
      if (bytes.find(b) != std::string::npos) return true;
    return false;
  };
  // The plain guid is tried first, then "-1", "-2" and so on, until neither a field value nor a
  // file contains the candidate.
  for (int n = 1; held(boundary); ++n)
    boundary = "KwLogReportBoundary-" + vcl::ToUtf8(m.Guid) + "-" + std::to_string(n);
  TMultipartBody body(boundary);
  for (const auto& [name, value] : m.Fields) body.AddField(name, value);
  body.AddField(L"guid", m.Guid);
  body.AddField(L"count", vcl::IntToStr(m.Count));
  for (size_t i = 0; i < files.size(); ++i)
    body.AddFile(m.Files[i].Part, m.Files[i].FileName, files[i]);
  return body;
}

TRetryPauses SetRetryPauses(const TRetryPauses& Value) { return std::exchange(Pauses, Value); }

TUploadTimeouts SetUploadTimeouts(const TUploadTimeouts& Value) {
  return std::exchange(Timeouts, Value);
}

void WriteUploadNote(const TLogTarget& Log, const String& Text) {
  if (Log.Path.empty()) return;
  // The line end belongs to the text format only; in XML the text is element content.
  WriteLogEntry(Log, L"UPLOAD", Log.Format == kwlfXML ? XmlEscape(Text) : Text + L"\r\n");
}

void WriteDroppedNote(const TLogTarget& Log, const String& Folder,
                      const std::vector<String>& Names) {
  if (Names.empty()) return;
  WriteUploadNote(Log, L"The report queue " + Folder + L" holds at most " +
                           vcl::IntToStr(TQueueLimits().MaxReports) + L" reports and " +
                           vcl::IntToStr(TQueueLimits().MaxBytes / (1024 * 1024)) +
                           L" MB: removed the oldest, " + JoinedNames(Names));
}

TUploadWorker* TUploadWorker::Start(TKwLogBase* Logger, const TUploadTarget& Target) {
  return vcl::TThread::New<TUploadWorker>(Logger, Target);
}

// The address is parsed here, so a bad one raises before any upload is tried. The stop event is
// manual-reset: once set, it ends every later wait too. The wake event is auto-reset, so one wait
// uses it up.
TUploadWorker::TUploadWorker(TKwLogBase* Logger, const TUploadTarget& Target)
    : vcl::TThread(false),
      FLogger(Logger),
      FTarget(Target),
      FUrl(ParseUploadUrl(Target.Url)),
      FQueue(Target.QueueFolder),
      FPauses(Pauses),
      FTimeouts(Timeouts),
      FStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      FWakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (!FStopEvent || !FWakeEvent) vcl::RaiseLastWin32Error();
}

TUploadWorker::~TUploadWorker() = default;

void TStopWorker::operator()(TUploadWorker* Worker) const { TUploadWorker::Stop(Worker); }

void TUploadWorker::Stop(TUploadWorker* Worker) {
  if (!Worker) return;
  bool uploading;
  {
    // Terminating and reading FInFlight form one step against BeginUpload: either the upload has
    // begun and the worker frees itself, or it can no longer begin.
    vcl::TCriticalSectionGuard lock(Worker->FLock);
    Worker->Terminate();
    uploading = Worker->FInFlight;
    if (uploading) Worker->SetFreeOnTerminate(true);
  }
  // Outside the block, because the guard must release FLock before the object that owns it goes. A
  // worker that was uploading must not be touched from here on; it may already be gone.
  if (!uploading) Worker->Free();
}

void TUploadWorker::Note(const String& Text) const {
  // Execute calls this from its exception handlers, where another exception would leave the
  // thread.
  try {
    WriteUploadNote(FTarget.Log, Text);
  } catch (...) {
  }
}

// Ends a wait in WaitForTurn or WaitForWork at once; a pause can last an hour by default.
void TUploadWorker::TerminatedSet() { SetEvent(FStopEvent.Get()); }

void TUploadWorker::Wake(bool RetryNow) {
  {
    vcl::TCriticalSectionGuard lock(FLock);
    // Combined with the old value, so that a later Wake(false) does not cancel a retry not yet
    // taken up. The flag is set before the event, so the woken thread finds it.
    FRetryNow = FRetryNow || RetryNow;
  }
  SetEvent(FWakeEvent.Get());
}

// Nothing leaves this thread: a failure of the queue itself (a folder that went, a full
// disk) is written to the log and tried again after a pause.
void TUploadWorker::Execute() {
  while (WaitForTurn()) {
    try {
      // After a handled report the loop goes straight back to WaitForTurn; only an empty or fully
      // claimed queue leads to WaitForWork.
      if (!UploadNext() && !WaitForWork()) return;
    } catch (const vcl::Exception& e) {
      Note(L"The report queue " + FQueue.Folder() + L" cannot be worked: " + e.Message());
      // Always the first pause, without touching FFailures, which counts failed uploads. Without
      // it a broken queue would keep this loop spinning.
      FResumeAt = GetTickCount64() + static_cast<std::uint64_t>(RetryPauseMs(1, {}, FPauses));
    } catch (...) {
      Note(L"The report queue " + FQueue.Folder() + L" cannot be worked");
      FResumeAt = GetTickCount64() + static_cast<std::uint64_t>(RetryPauseMs(1, {}, FPauses));
    }
  }
}

// Waits out a pause after failures; false when the worker is to stop.
bool TUploadWorker::WaitForTurn() {
  // The stop event comes first: when both are signalled the lowest index is returned, so stopping
  // wins.
  HANDLE events[2] = {FStopEvent.Get(), FWakeEvent.Get()};
  for (;;) {
    if (Terminated()) return false;
    {
      vcl::TCriticalSectionGuard lock(FLock);
      // A retry asked for during an upload is still set here and cancels the pause which that
      // upload's failure has just set. FResumeAt itself is used by this thread alone.
      if (std::exchange(FRetryNow, false)) FResumeAt = 0;
    }
    const std::uint64_t now = GetTickCount64();
    if (now >= FResumeAt) return true;
    // A wake without RetryNow only goes round the loop and waits for the rest of the pause.
    if (WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(FResumeAt - now)) ==
        WAIT_OBJECT_0)
      return false;
  }
}

// Nothing to upload: waits for a new report, and looks again after a while for reports
// that another worker held. False when the worker is to stop.
bool TUploadWorker::WaitForWork() {
  HANDLE events[2] = {FStopEvent.Get(), FWakeEvent.Get()};
  // A timeout counts as work to look for, just like a wake.
  return WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(FPauses.FirstMs)) !=
         WAIT_OBJECT_0;
}

bool TUploadWorker::UploadNext() {
  for (const TQueuedReport& queued : FQueue.Reports()) {
    std::optional<TClaimedReport> report = FQueue.Claim(queued.Name);
    // A report that cannot be claimed is passed over, so it does not block those behind it.
    if (!report) continue;
    // True although nothing was sent: WaitForTurn then finds the worker terminated and ends the
    // loop.
    if (!BeginUpload()) return true;
    try {
      Upload(*report);
    } catch (...) {
      // Left set, the flag would make Stop treat an idle worker as uploading and not free it.
      EndUpload();
      throw;
    }
    EndUpload();
    return true;
  }
  return false;
}

bool TUploadWorker::BeginUpload() {
  vcl::TCriticalSectionGuard lock(FLock);
  if (Terminated()) return false;
  FInFlight = true;
  return true;
}

void TUploadWorker::EndUpload() {
  vcl::TCriticalSectionGuard lock(FLock);
  FInFlight = false;
}

// A report whose files cannot be read or put together would stand first in the queue for
// ever: it goes under "rejected" with the reason.
void TUploadWorker::Upload(TClaimedReport& Report) {
  std::string body, type;
  try {
    TMultipartBody multipart = ReportBody(Report);
    type = multipart.ContentType();
    body = multipart.Finish();
  } catch (const vcl::Exception& e) {
    FQueue.Reject(Report, "not sent: " + vcl::ToUtf8(e.Message()));
    Note(L"Report " + Report.Name + L" cannot be sent (" + e.Message() + L"); moved to " +
         Report.Folder);
    return;
  }
  // Kept for the worker's lifetime, so later uploads skip the detection.
  if (!FRoute) FRoute = SystemProxyRoute(FUrl, FTimeouts);
  Answered(Report, PostForm(FUrl, *FRoute, type, body, FTimeouts));
}

void TUploadWorker::Answered(TClaimedReport& Report, const THttpAnswer& Answer) {
  // The logger hears first, while the report still lies in its folder; the verdict is carried out
  // afterwards. Status 0 is no answer and is not handed over.
  if (Answer.StatusCode != 0 && FTarget.TellLogger) HandOver(Report.Folder, Answer);
  switch (VerdictOf(Answer.StatusCode)) {
    case TUploadVerdict::Sent:
      FQueue.Remove(Report);
      FFailures = 0;
      return;
    case TUploadVerdict::Rejected: {
      const std::vector<String> dropped = FQueue.Reject(Report, AnswerFileText(Answer));
      Note(L"Report " + Report.Name + L" was refused by " + FTarget.Url + L" with status " +
           vcl::IntToStr(Answer.StatusCode) + L"; moved to " + Report.Folder);
      if (!dropped.empty())
        Note(L"Removed the oldest rejected reports to keep within the queue's limits: " +
             JoinedNames(dropped));
      return;
    }
    case TUploadVerdict::Retry:
      RetryLater(Report, Answer);
      return;
  }
}

void TUploadWorker::RetryLater(const TClaimedReport& Report, const THttpAnswer& Answer) {
  // Counted before the pause is computed, so the first failure passes 1. By default a third
  // failure gives 4 min; with "Retry-After: 600" it becomes 10 min.
  ++FFailures;
  const std::int64_t pause =
      RetryPauseMs(FFailures, RetryAfterMs(Answer.RetryAfter, UnixNowMs()), FPauses);
  FResumeAt = GetTickCount64() + static_cast<std::uint64_t>(pause);
  const String why = Answer.StatusCode
                         ? L"the server answered with status " + vcl::IntToStr(Answer.StatusCode)
                         : Answer.Failure;
  Note(L"Report " + Report.Name + L" was not uploaded to " + FTarget.Url + L": " + why +
       L". It stays queued; next attempt in " + Seconds(pause) + L".");
}

// The answer goes to the logger on the main thread; a worker that has been stopped tells
// nobody, since its logger may be gone.
void TUploadWorker::HandOver(const String& Folder, const THttpAnswer& Answer) {
  if (Terminated()) return;
  const String text = vcl::FromUtf8(Answer.Body);
  Synchronize([&] {
    // Checked again on the main thread, because Stop may have run since the first check. Capturing
    // by reference works since Synchronize returns only after the call has run.
    if (Terminated()) return;
    try {
      FLogger->DoUploaded(Folder, Answer.StatusCode, text);
    } catch (...) {
      // Handled here, so that a failing handler cannot keep Answered from carrying out the
      // verdict.
      vcl::Application->HandleException(FLogger);
    }
  });
}

}  // namespace kwlog::upload
