// kwlog-consumer LOGFILE: says where it reports to, shows the stored form TConsumerForm,
// clicks its fault button through the message loop, and ends once the form's exception
// logger has written the fault to LOGFILE (an XML log): exit code 0, or 1 when nothing was
// reported in time, 3 when the form could not be made.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "ConsumerForm.h"

namespace {

constexpr ULONGLONG TimeLimitMs = 20000;

bool LogFileArgument(std::wstring& LogFile) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count == 2) LogFile = args[1];
  LocalFree(args);
  return count == 2;
}

int Run(const std::wstring& LogFile) {
  using namespace kwconsumer;
  vcl::TOwned<TConsumerForm> form(vcl::TComponent::New<TConsumerForm>(nullptr));
  form->ExceptionLog->SetLogFile(LogFile);
  form->Show();
  PostMessageW(static_cast<HWND>(form->FaultButton->Handle()), BM_CLICK, 0, 0);
  const ULONGLONG deadline = GetTickCount64() + TimeLimitMs;
  while (!form->Reported && GetTickCount64() < deadline) {
    vcl::Application->ProcessMessages();
    Sleep(10);
  }
  if (!form->Reported) std::fprintf(stderr, "kwlog-consumer: the fault was not reported\n");
  return form->Reported ? 0 : 1;
}

}  // namespace

int main() {
  std::wstring logFile;
  if (!LogFileArgument(logFile)) {
    std::fprintf(stderr, "usage: kwlog-consumer LOGFILE\n");
    return 2;
  }
  std::printf("kwlog-consumer: reporting to %s\n", kwlog::vcl::ToUtf8(logFile).c_str());
  std::fflush(stdout);
  try {
    return Run(logFile);
  } catch (const kwlog::vcl::Exception& e) {
    std::fprintf(stderr, "kwlog-consumer: %s\n", kwlog::vcl::ToUtf8(e.Message()).c_str());
    return 3;
  }
}
