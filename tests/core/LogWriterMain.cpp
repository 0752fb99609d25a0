// A second process for the cross-process test: signals the event GATE-TAG, waits for the
// event GATE, then writes COUNT XML entries named TAG to LOG and prints how many went in
// and how many raised, "ok=N raised=M", with the first error's message on the next line.
//   core_log_writer LOG COUNT TAG GATE
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "src/core/LogBase.h"

int main() {
  using namespace kwlog;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 5) return 2;
  const std::wstring path = argv[1], tag = argv[3], gate = argv[4];
  const int count = std::stoi(argv[2]);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (gate + L"-" + tag).c_str());
  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, gate.c_str());
  if (!ready || !go || !SetEvent(ready) || WaitForSingleObject(go, 60000) != WAIT_OBJECT_0)
    return 3;
  vcl::TOwned<TKwLogBase> log(vcl::TComponent::New<TKwLogBase>(nullptr));
  log->SetLogFile(path);
  log->SetFormatting(kwlfXML);
  int ok = 0, raised = 0;
  std::string first;
  for (int i = 0; i < count; ++i) {
    try {
      log->WriteAsString(tag, tag + L"-" + std::to_wstring(i));
      ++ok;
    } catch (const vcl::Exception& e) {
      if (raised++ == 0) first = vcl::ToUtf8(e.Message());
    }
  }
  std::printf("ok=%d raised=%d\n%s", ok, raised, first.c_str());
  return 0;
}
