// frames_sample LOGFILE [--dll PATH] [--search FOLDERS] [--delete FILE]: writes the report of
// a null write whose call stack runs through four modules: this program and the platform DLL
// (each with its map beside it), the library framesdll.dll (or the copy PATH) and user32.dll.
// The report has the sections LINE, STACK and MODULES, in XML when LOGFILE ends in ".xml";
// FOLDERS becomes the logger's MapFileSearchPath. With --delete, FILE is deleted after the
// report and the same logger writes a second one. Then prints "module BASE SIZE PATH" for
// each module EnumProcessModules lists.
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/forms/Application.h"
#include "platform/rtl/Modules.h"
#include "src/exceptions/LogError.h"

namespace {

using namespace kwlog;

int* volatile gNull = nullptr;

// Faults when the first component leaves it: the platform's RemoveComponent calls it.
class TFaultingOwner : public vcl::TComponent {
 public:
  void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override {
    vcl::TComponent::Notification(AComponent, Operation);
    if (Operation == vcl::opRemove && FArmed) {
      FArmed = false;
      *gNull = 1;  // frames: fault
    }
  }

 private:
  bool FArmed = true;
};

LRESULT CALLBACK RemoveAndReport(HWND, UINT, WPARAM, LPARAM) {
  vcl::TOwned<vcl::TComponent> owner(vcl::TComponent::New<TFaultingOwner>(nullptr));
  vcl::TComponent* child = vcl::TComponent::New<vcl::TComponent>(owner.get());
  try {
    owner->RemoveComponent(child);  // frames: platform-call
  } catch (vcl::Exception& e) {
    vcl::Application->OnException()(vcl::Application, &e);
  }
  return 0;
}

using TCallThrough = LRESULT(WNDPROC, LPARAM);

[[gnu::noinline]] void Report(TCallThrough* CallThrough) {
  CallThrough(&RemoveAndReport, 0);  // frames: library-entry
  asm volatile("");
}

void PrintModules() {
  HMODULE modules[1024];
  DWORD needed = 0;
  EnumProcessModules(GetCurrentProcess(), modules, sizeof(modules), &needed);
  for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; ++i) {
    MODULEINFO info = {};
    GetModuleInformation(GetCurrentProcess(), modules[i], &info, sizeof(info));
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(modules[i], path, MAX_PATH);
    std::printf("module %llX %lX %s\n",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll)),
                info.SizeOfImage, vcl::ToUtf8(path).c_str());
  }
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  vcl::String dll = L"framesdll.dll", search, remove;
  for (int i = 2; i + 1 < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--dll") dll = argv[++i];
    if (arg == L"--search") search = argv[++i];
    if (arg == L"--delete") remove = argv[++i];
  }
  vcl::TOwned<TKwExceptionLog> log(vcl::TComponent::New<TKwExceptionLog>(nullptr));
  const vcl::String logFile = argv[1];
  if (vcl::SameText(vcl::ExtractFileExt(logFile), L".xml")) log->SetFormatting(kwlfXML);
  log->SetLogFile(logFile);
  log->SetFormats({lfSourceLine, lfCallStack, lfModules});
  log->SetErrorDialog(edNone);
  log->SetMapFileSearchPath(search);
  log->SetActive(true);
  vcl::TModule library(dll);
  auto* callThrough = library.Proc<TCallThrough>("KwFramesCallThrough");
  if (!callThrough) return 3;
  Report(callThrough);
  if (!remove.empty()) {
    if (!DeleteFileW(remove.c_str())) return 4;
    Report(callThrough);
  }
  PrintModules();
  return 0;
}
