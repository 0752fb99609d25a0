// kwlog-consumer LOGFILE [package [MAPFILE]]: says where it reports to, shows the stored
// form TConsumerForm, clicks one of its fault buttons through the message loop (the one
// faulting in the program's own code, or with "package" the one faulting inside the
// package's code), and ends once the form's exception logger has written the fault to
// LOGFILE (an XML log). MAPFILE is the map file of the package DLL that the fault happens
// in, for the logger to read in place of the program's own. Exit code 0, or 1 when nothing
// was reported in time, 2 for bad arguments, 3 when the form could not be made.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ConsumerForm.h"

namespace {

constexpr ULONGLONG TimeLimitMs = 20000;

struct TArguments {
  std::wstring LogFile;
  bool InPackage = false;
  std::wstring PackageMap;
};

bool ParseArguments(TArguments& Arguments) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> given(args + 1, args + count);
  LocalFree(args);
  if (given.empty() || given.size() > 3) return false;
  Arguments.LogFile = given[0];
  if (given.size() >= 2 && given[1] != L"package") return false;
  Arguments.InPackage = given.size() >= 2;
  if (given.size() == 3) Arguments.PackageMap = given[2];
  return true;
}

// The logger reads the map of the DLL beside which it lies, named as the DLL.
void ReadPackageMap(kwlog::TKwExceptionLog* Log, const std::wstring& Map) {
  std::wstring dll = std::filesystem::path(Map).stem().wstring() + L".dll";
  Log->MapFile()->SetMapFileName(Map);
  Log->MapFile()->SetMapFileBase(kwlog::CodeBaseOfModule(GetModuleHandleW(dll.c_str())));
}

int Run(const TArguments& Arguments) {
  using namespace kwconsumer;
  vcl::TOwned<TConsumerForm> form(vcl::TComponent::New<TConsumerForm>(nullptr));
  form->ExceptionLog->SetLogFile(Arguments.LogFile);
  if (!Arguments.PackageMap.empty()) ReadPackageMap(form->ExceptionLog, Arguments.PackageMap);
  form->Show();
  vcl::TButton* button = Arguments.InPackage ? form->PackageFaultButton : form->FaultButton;
  PostMessageW(static_cast<HWND>(button->Handle()), BM_CLICK, 0, 0);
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
  TArguments arguments;
  if (!ParseArguments(arguments)) {
    std::fprintf(stderr, "usage: kwlog-consumer LOGFILE [package [MAPFILE]]\n");
    return 2;
  }
  std::printf("kwlog-consumer: reporting to %s\n", kwlog::vcl::ToUtf8(arguments.LogFile).c_str());
  std::fflush(stdout);
  try {
    return Run(arguments);
  } catch (const kwlog::vcl::Exception& e) {
    std::fprintf(stderr, "kwlog-consumer: %s\n", kwlog::vcl::ToUtf8(e.Message()).c_str());
    return 3;
  }
}
