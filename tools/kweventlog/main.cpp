// kweventlog [--server NAME] [--log NAME] [--last N]: lists the newest records of an event
// log with their formatted messages.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "tools/kweventlog/EventLogTool.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string out, err;
  int status = kweventlog::kExitUsage;
  if (argv) {
    status = kweventlog::RunEventLogTool({argv + 1, argv + argc}, out, err);
    LocalFree(argv);
  } else {
    err = "kweventlog: cannot read the command line\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
