#include <windows.h>

#include "tests/support/settings/SettingsBroadcast.h"

#include <string>

#include "platform/rtl/Handles.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/driver/Driver.h"

namespace kwtest {

namespace {

struct TBroadcastRun {
  std::wstring CommandLine;
  TRunResult Result;
};

// The broadcast waits for every window to answer, ours too: the program runs on a helper
// thread while the calling thread keeps its messages moving.
DWORD WINAPI RunBroadcaster(void* Run) {
  auto* run = static_cast<TBroadcastRun*>(Run);
  run->Result = RunProcess(run->CommandLine);
  return 0;
}

}  // namespace

bool BroadcastSettingChange() {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"KW_SETTINGS_BROADCASTER", path, MAX_PATH)) return false;
  TBroadcastRun run{L"\"" + std::wstring(path) + L"\"", {}};
  const kwlog::vcl::THandle thread(CreateThread(nullptr, 0, RunBroadcaster, &run, 0, nullptr));
  if (!thread) return false;
  PumpUntil([&] { return WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0; }, 30000);
  WaitForSingleObject(thread.Get(), INFINITE);
  return run.Result.Started && run.Result.ExitCode == 0;
}

}  // namespace kwtest
