/*
 * Measures nothing itself but runs copies of this executable that write to one log at the same
 * time. Each copy shares three named events with its parent, which creates them before launching
 * it and passes their name prefix as the last argument. Start launches the copies and waits for
 * their ready events, so it must come before each Run, which sets go and waits for done.
 */
#include <windows.h>

#include <shellapi.h>

#include "bench/logwrite/WriterProcesses.h"

#include "bench/logwrite/Contenders.h"

namespace kwbench {

namespace {

constexpr DWORD kWaitMs = 120000;

std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Opens the event if the other process already created it; its reset mode then stays as first
// created.
HANDLE Named(const std::wstring& name, bool manual) {
  return CreateEventW(nullptr, manual, FALSE, name.c_str());
}

}  // namespace

bool RunWriterChild(int& ExitCode) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 5 || std::wstring(argv[1]) != L"--child") return false;
  const std::wstring events = argv[4];
  HANDLE ready = Named(events + L"-ready", false), go = Named(events + L"-go", true),
         done = Named(events + L"-done", false);
  auto log = Logger(kwlog::kwlfText);
  log->SetLogFile(argv[2]);
  const int count = std::stoi(argv[3]);
  const std::wstring value(100, L'v');
  SetEvent(ready);
  // After a timeout the exit code is 3 and nothing is written, yet done is still signalled so the
  // parent's wait can end.
  ExitCode = WaitForSingleObject(go, kWaitMs) == WAIT_OBJECT_0 ? 0 : 3;
  for (int i = 0; ExitCode == 0 && i < count; ++i) log->WriteAsString(L"BENCH", value);
  SetEvent(done);
  for (HANDLE h : {ready, go, done}) CloseHandle(h);
  return true;
}

TWriterProcesses::TWriterProcesses(int Processes, std::wstring Path, int Entries)
    : FPath(std::move(Path)), FEntries(Entries) {
  // Keeps event names distinct between instances in one process: the second instance's first child
  // gets a prefix ending in "-2-0".
  static int made = 0;
  const std::wstring base =
      L"kwbench-writers-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
  for (int i = 0; i < Processes; ++i) {
    FEvents.push_back(base + L"-" + std::to_wstring(i));
    FReady.push_back(Named(FEvents.back() + L"-ready", false));
    FDone.push_back(Named(FEvents.back() + L"-done", false));
    FGo.push_back(Named(FEvents.back() + L"-go", true));
  }
}

TWriterProcesses::~TWriterProcesses() {
  for (HANDLE h : FReady) CloseHandle(h);
  for (HANDLE h : FDone) CloseHandle(h);
  for (HANDLE h : FGo) CloseHandle(h);
}

void TWriterProcesses::Start() {
  FProcesses.clear();
  // Go is manual-reset and stays set after Run; left set, it would let the next round's children
  // write before Run.
  for (HANDLE go : FGo) ResetEvent(go);
  for (const std::wstring& events : FEvents) {
    FProcesses.push_back(
        std::make_unique<kwtest::TProcess>(L"\"" + OwnPath() + L"\" --child \"" + FPath + L"\" " +
                                           std::to_wstring(FEntries) + L" " + events));
  }
  WaitForMultipleObjects(static_cast<DWORD>(FReady.size()), FReady.data(), TRUE, kWaitMs);
}

void TWriterProcesses::Run() {
  for (HANDLE go : FGo) SetEvent(go);
  WaitForMultipleObjects(static_cast<DWORD>(FDone.size()), FDone.data(), TRUE, kWaitMs);
}

}  // namespace kwbench
