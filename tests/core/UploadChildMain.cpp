// A program that stores or sends reports and ends, for the tests of later runs:
//   core_upload_child store URL QUEUE LOG     stores a report, waits for the first attempt
//   core_upload_child activate URL QUEUE LOG  activates a logger, waits until the queue is
//                                             empty (exit 0) or 30 s have passed (exit 1)
//   core_upload_child die URL QUEUE LOG       ends itself (exit 3) after writing a report's
//                                             manifest and before renaming it into the queue
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/classes/Streams.h"
#include "platform/classes/Thread.h"
#include "src/core/LogBase.h"
#include "src/core/ReportQueue.h"
#include "src/core/UploadSeams.h"

namespace {

using namespace kwlog;

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(TimeoutMs);
  while (!Done()) {
    if (GetTickCount64() >= end) return false;
    vcl::CheckSynchronize(20);
  }
  return true;
}

// The worker may be writing the log just then: a read that meets it counts as not yet.
bool LogHas(const std::wstring& Log, const char* Text) {
  try {
    return vcl::LoadWholeFile(Log).find(Text) != std::string::npos;
  } catch (const vcl::EFOpenError&) {
    return false;
  }
}

int Run(const std::wstring& Mode, const std::wstring& Url, const std::wstring& Queue,
        const std::wstring& Log) {
  upload::SetRetryPauses({200, 1600});
  vcl::TOwned<TKwLogBase> log(vcl::TComponent::New<TKwLogBase>(nullptr));
  log->SetLogFile(Log);
  log->SendTo()->SetUploadURL(Url);
  log->SendTo()->SetQueueFolder(Queue);
  log->SendTo()->SetAttachScreenShot(false);
  log->SendTo()->UploadFields()->Add(L"prod=KwLogChild");
  bool answered = false;
  log->SetOnUploaded(TKwLUploadedEvent::Bind(
      nullptr,
      [&](vcl::TObject*, const vcl::String&, int, const vcl::String&) { answered = true; }));
  const upload::TReportQueue queue(Queue);
  if (Mode == L"activate") {
    log->SetActive(true);
    return PumpUntil([&] { return queue.Reports().empty(); }, 30000) ? 0 : 1;
  }
  log->WriteAsString(L"LINE", L"before the report\r\n");
  if (Mode == L"die")
    upload::SetQueueingHook([](const vcl::String&) { TerminateProcess(GetCurrentProcess(), 3); });
  log->SendLogByHTTP();
  const auto tried = [&] { return answered || LogHas(Log, "was not uploaded"); };
  return PumpUntil(tried, 30000) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  try {
    return Run(argv[1], argv[2], argv[3], argv[4]);
  } catch (const vcl::Exception& e) {
    std::fprintf(stderr, "core_upload_child: %s\n", vcl::ToUtf8(e.Message()).c_str());
    return 4;
  }
}
