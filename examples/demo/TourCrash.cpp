// Tour stage: a std::runtime_error that no code catches, in a worker thread. It ends the
// process it happens in, so the stage starts a second copy of the demo, which the
// environment variable KWDEMO_CRASH_LOG turns into a host that only does that: its
// exception logger (CatchAll, as by default) writes the report into the demo's log before
// that copy ends as the runtime ends it (exit code 3).
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "examples/demo/TourStage.h"
#include "platform/forms/Application.h"
#include "src/exceptions/LogError.h"

namespace kwdemo {

namespace {

constexpr wchar_t kCrashLogVariable[] = L"KWDEMO_CRASH_LOG";
constexpr DWORD kChildLimitMs = 60000;

[[noreturn]] void CrashInAWorker(const vcl::String& LogFile) {
  auto* logger = vcl::TComponent::New<kwlog::TKwExceptionLog>(vcl::Application);
  if (vcl::SameText(vcl::ExtractFileExt(LogFile), L".xml")) logger->SetFormatting(kwlog::kwlfXML);
  logger->SetLogFile(LogFile);
  logger->SetFormats(logger->Formats() + kwlog::TKwLFormats{kwlog::lfExceptionClassName,
                                                            kwlog::lfSourceLine,
                                                            kwlog::lfCallStack});
  logger->SetErrorDialog(kwlog::edNone);
  logger->SetActive(true);
  std::thread([] { throw std::runtime_error("the worker found its order book empty"); }).join();
  ExitProcess(0);
}

// Runs before main in the copy the stage starts, and does nothing in the demo itself.
bool CrashCopyStarts() {
  wchar_t log[MAX_PATH * 2];
  const DWORD length = GetEnvironmentVariableW(kCrashLogVariable, log, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) return false;
  CrashInAWorker(vcl::String(log, length));
}

const bool crashCopy = CrashCopyStarts();

class TCrashStage : public TTourStage {
 public:
  void Start(const TTourContext& Context) override {
    FLog.reset(vcl::TComponent::New<kwlog::TKwLogBase>(nullptr));
    const bool xml = vcl::SameText(vcl::ExtractFileExt(Context.LogFile), L".xml");
    FLog->SetFormatting(xml ? kwlog::kwlfXML : kwlog::kwlfText);
    FLog->SetLogFile(Context.LogFile);
    FEnd = xml ? L"" : L"\r\n";
    SetEnvironmentVariableW(kCrashLogVariable, Context.LogFile.c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + vcl::Application->ExeName() + L"\"";
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                       &pi)) {
      CloseHandle(pi.hThread);
      FChild = pi.hProcess;
    }
    SetEnvironmentVariableW(kCrashLogVariable, nullptr);
    FStart = GetTickCount64();
  }

  bool Step() override {
    if (!FChild) return Done(L"crash in a worker thread: the second copy did not start");
    const bool ended = WaitForSingleObject(FChild, 0) == WAIT_OBJECT_0;
    if (!ended && GetTickCount64() - FStart < kChildLimitMs) return false;
    if (!ended) TerminateProcess(FChild, 1);
    DWORD code = 0;
    GetExitCodeProcess(FChild, &code);
    CloseHandle(FChild);
    return Done(
        L"crash in a worker thread: a std::runtime_error that no code caught, reported "
        L"above by the exception logger of a second copy of the demo, which then ended "
        L"with exit code " +
        vcl::IntToStr(static_cast<int>(code)));
  }

 private:
  bool Done(const vcl::String& Line) {
    FLog->WriteAsString(L"TOUR", Line + FEnd);
    return true;
  }

  vcl::TOwned<kwlog::TKwLogBase> FLog;
  vcl::String FEnd;
  HANDLE FChild = nullptr;
  ULONGLONG FStart = 0;
};

const bool registered =
    RegisterTourStage(110, [] { return std::unique_ptr<TTourStage>(new TCrashStage()); });

}  // namespace

}  // namespace kwdemo
