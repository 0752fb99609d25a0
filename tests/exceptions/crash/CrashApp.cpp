// crashapp LOGFILE KIND PLACE [options]: a host that crashes once, for the tests and the
// benchmark of the process-wide capture. KIND is what goes wrong: nullwrite, runtime (a
// std::runtime_error), apperror (a class not derived from std::exception), systemfault (a
// null write inside msvcrt.dll, a module not built for the platform), stackoverflow,
// terminate (std::terminate without an exception). PLACE is where: loop (a button handler
// of the message loop), main (before Application->Run), stdthread, createthread, noexcept
// (a noexcept function on the main thread). The exception logger writes LOGFILE with the
// class name, source line and call stack sections.
//   --no-catchall        CatchAll false
//   --dump normal|data   MiniDump mdNormal or mdWithData
//   --no-dbghelp         minidumps from a library that does not exist
//   --xml                XML formatting
//   --dialog             ErrorDialog edExtended (edNone otherwise); a shown dialog is closed
//                        at once and LOGFILE.dialog written
//   --save-fault         OnSaveException enters LogFileLock and faults
//   --save-terminate     OnSaveException calls std::terminate (a crash while reporting)
//   --write-fault        a log write before the crash faults inside (lock and log held)
//   --hold-lock          another thread holds LogFileLock from before the crash on
//   --bench FILE         the time from the crash to the report on disk, in microseconds,
//                        into FILE (the map file loaded before; the default sections with
//                        the source line and the call stack only)
// A crash reported in the message loop ends the program with exit code 7.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/Application.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Modules.h"
#include "src/core/LogWriteSeams.h"
#include "src/exceptions/LogDlg.h"
#include "src/exceptions/LogDlgOnScreen.h"
#include "src/exceptions/LogError.h"
#include "src/exceptions/MiniDumpSeams.h"

namespace {

using namespace kwlog;
using vcl::String;

constexpr int kLoopExitCode = 7;

struct AppError {
  int Code = 42;
};

struct TOptions {
  String LogFile, Kind, Place, Dump, BenchFile;
  bool CatchAll = true, NoDbgHelp = false, Xml = false, Dialog = false, SaveFault = false,
       SaveTerminate = false, WriteFault = false, HoldLock = false;
};
TOptions gOptions;
LARGE_INTEGER gCrashStart;

__attribute__((noinline)) void NullWrite() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;  // crash-site: nullwrite
}

__attribute__((noinline)) void ThrowRuntime() {
  throw std::runtime_error("runtime failure");  // crash-site: runtime
}

__attribute__((noinline)) void ThrowAppError() {
  throw AppError{};  // crash-site: apperror
}

__attribute__((noinline)) void SystemFault() {
  vcl::TModule msvcrt(L"msvcrt.dll");
  msvcrt.Proc<void*(void*, int, size_t)>("memset")(nullptr, 0, 16);  // crash-site: systemfault
}

// Called through a pointer, so that the compiler sees no end to the recursion.
int Recurse(int depth);
int (*volatile gRecurse)(int) = &Recurse;
__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return gRecurse(depth + 1) + frame[0];  // crash-site: stackoverflow
}

void Crash() {
  QueryPerformanceCounter(&gCrashStart);
  const String& kind = gOptions.Kind;
  if (kind == L"nullwrite") NullWrite();
  if (kind == L"runtime") ThrowRuntime();
  if (kind == L"apperror") ThrowAppError();
  if (kind == L"systemfault") SystemFault();
  if (kind == L"terminate") std::terminate();
  if (kind == L"stackoverflow") gRecurse(0);
}

// The probe of the log write: faults once, while the log is open and its lock held; being
// noexcept, the fault goes to std::terminate from there.
void FaultingProbe() noexcept {
  SetLogWriteProbe(nullptr);
  volatile int* nowhere = nullptr;
  *nowhere = 2;  // crash-site: probe
}

void CrashHere() {
  if (!gOptions.WriteFault) return Crash();
  SetLogWriteProbe(&FaultingProbe);
  TKwLogBase* log = vcl::TComponent::New<TKwLogBase>(nullptr);
  log->SetLogFile(gOptions.LogFile);
  log->SetFormatting(gOptions.Xml ? kwlfXML : kwlfText);
  log->WriteAsString(L"NOTE", L"about to crash\r\n");
}

void CrashNoexcept() noexcept { CrashHere(); }

DWORD WINAPI CrashThread(LPVOID) {
  CrashHere();
  return 0;
}

DWORD WINAPI HoldLock(LPVOID started) {
  LogFileLock->Enter();
  SetEvent(static_cast<HANDLE>(started));
  Sleep(INFINITE);
  return 0;
}

void WriteFileText(const String& path, const std::string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(f);
}

void CALLBACK CloseShownDialog(HWND, UINT, UINT_PTR, DWORD) {
  if (TfrmKwLogErrorDialog* dialog = ErrorDialogOnScreen()) {
    WriteFileText(gOptions.LogFile + L".dialog", "shown\r\n");
    dialog->SetModalResult(vcl::mrOk);
  }
}

// Called by the capture after the report: the time it took, then the end it would have had.
void BenchTerminate() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  const long long us = (now.QuadPart - gCrashStart.QuadPart) * 1000000 / frequency.QuadPart;
  WriteFileText(gOptions.BenchFile, std::to_string(us) + "\n");
  std::abort();
}

class THost : public vcl::TObject {
 public:
  void Click(vcl::TObject*) { CrashHere(); }
  void Handled(vcl::TObject*, vcl::Exception*) { vcl::Application->Terminate(); }
  void SaveFault(vcl::TObject*, vcl::Exception*, String&, bool&) {
    LogFileLock->Enter();
    NullWrite();
  }
  void SaveTerminate(vcl::TObject*, vcl::Exception*, String&, bool&) { std::terminate(); }
};
THost gHost;

bool ParseOptions(int argc, wchar_t** argv) {
  if (argc < 4) return false;
  gOptions.LogFile = argv[1];
  gOptions.Kind = argv[2];
  gOptions.Place = argv[3];
  const struct {
    const wchar_t* Name;
    bool* Flag;
  } flags[] = {{L"--no-dbghelp", &gOptions.NoDbgHelp},
               {L"--xml", &gOptions.Xml},
               {L"--dialog", &gOptions.Dialog},
               {L"--save-fault", &gOptions.SaveFault},
               {L"--save-terminate", &gOptions.SaveTerminate},
               {L"--write-fault", &gOptions.WriteFault},
               {L"--hold-lock", &gOptions.HoldLock}};
  for (int i = 4; i < argc; ++i) {
    const String arg = argv[i];
    const bool value = i + 1 < argc;
    auto flag = std::find_if(std::begin(flags), std::end(flags),
                             [&](const auto& f) { return arg == f.Name; });
    if (flag != std::end(flags))
      *flag->Flag = true;
    else if (arg == L"--no-catchall")
      gOptions.CatchAll = false;
    else if (arg == L"--dump" && value)
      gOptions.Dump = argv[++i];
    else if (arg == L"--bench" && value)
      gOptions.BenchFile = argv[++i];
    else
      return false;
  }
  return true;
}

TKwExceptionLog* MakeLogger() {
  if (!gOptions.BenchFile.empty()) std::set_terminate(&BenchTerminate);
  auto* logger = vcl::TComponent::New<TKwExceptionLog>(vcl::Application);
  const bool bench = !gOptions.BenchFile.empty();
  logger->SetFormats(logger->Formats() + TKwLFormats{lfSourceLine, lfCallStack});
  if (!bench) logger->SetFormats(logger->Formats() + TKwLFormats{lfExceptionClassName});
  if (gOptions.Xml) logger->SetFormatting(kwlfXML);
  logger->SetLogFile(gOptions.LogFile);
  logger->SetErrorDialog(gOptions.Dialog ? edExtended : edNone);
  logger->SetCatchAll(gOptions.CatchAll);
  if (gOptions.NoDbgHelp) SetMiniDumpLibrary(L"kwnodbghelp.dll");
  if (gOptions.Dump == L"normal") logger->SetMiniDump(mdNormal);
  if (gOptions.Dump == L"data") logger->SetMiniDump(mdWithData);
  logger->SetOnException(vcl::TExceptionEvent(&gHost, &THost::Handled));
  if (gOptions.SaveFault)
    logger->SetOnSaveException(TKwLSaveExceptionEvent(&gHost, &THost::SaveFault));
  if (gOptions.SaveTerminate)
    logger->SetOnSaveException(TKwLSaveExceptionEvent(&gHost, &THost::SaveTerminate));
  if (bench) {
    logger->MapFile()->LoadExceptionData(reinterpret_cast<void*>(&NullWrite));
    logger->MapFile()->ResetResults();
  }
  logger->SetActive(true);
  return logger;
}

int RunLoop() {
  auto* form = vcl::TCustomForm::CreateNew<vcl::TForm>(vcl::Application);
  form->SetCaption(L"Crash host");
  auto* button = vcl::TComponent::New<vcl::TButton>(form);
  button->SetParent(form);
  button->SetOnClick(vcl::TNotifyEvent(&gHost, &THost::Click));
  vcl::Application->SetMainForm(form);
  form->Show();
  PostMessageW(static_cast<HWND>(button->Handle()), BM_CLICK, 0, 0);
  vcl::Application->Run();
  return kLoopExitCode;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!ParseOptions(argc, argv)) {
    std::fprintf(stderr, "usage: crashapp LOGFILE KIND PLACE [options]\n");
    return 2;
  }
  MakeLogger();
  if (gOptions.Dialog) SetTimer(nullptr, 0, 50, &CloseShownDialog);
  if (gOptions.HoldLock) {
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, &HoldLock, started, 0, nullptr));
    WaitForSingleObject(started, INFINITE);
  }
  const String& place = gOptions.Place;
  if (place == L"loop") return RunLoop();
  if (place == L"main") CrashHere();
  if (place == L"noexcept") CrashNoexcept();
  if (place == L"stdthread") std::thread(&CrashHere).join();
  if (place == L"createthread") {
    HANDLE thread = CreateThread(nullptr, 0, &CrashThread, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
  }
  return 0;
}
