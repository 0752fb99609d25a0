// Arguments, help and usage errors of the tools, and their main.
#include "tools/common/ToolCommandLine.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>

#include "platform/rtl/ScopeExit.h"

namespace kwtool {

namespace {

// The program's arguments, its own name left out; false when the command line is unreadable.
bool ReadArguments(std::vector<String>& Args) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  // Array and strings are one block from CommandLineToArgvW, freed on return, after Args has its
  // own copies.
  kwlog::vcl::TScopeExit release([argv] { LocalFree(argv); });
  Args.assign(argv + 1, argv + argc);
  return true;
}

}  // namespace

void UsageError(const String& Problem) { throw EUsage{Problem}; }

bool IsOption(std::wstring_view Arg) {
  return Arg.size() >= 2 && Arg[0] == L'-' && !(Arg[1] >= L'0' && Arg[1] <= L'9');
}

const String& TArgumentList::Value(std::wstring_view Option, std::wstring_view What) {
  const String needs = String(Option) + L" needs " + String(What);
  if (AtEnd()) UsageError(needs);
  // "--log --last 5" is thus reported as a missing log name instead of taking "--last" for the
  // name. "-1" passes as a value, and judging it is left to the caller.
  if (IsOption(FArgs[FNext]))
    UsageError(needs + L", not the option " + kwlog::vcl::ShownText(FArgs[FNext]));
  // The reference points into the vector the list was built on, so that vector must outlive it.
  return Take();
}

int RunTool(const TTool& Tool, const std::vector<String>& Args, std::string& Out,
            std::string& Err) {
  auto isHelp = [](const String& arg) { return arg == L"-h" || arg == L"--help"; };
  // Looked for before the tool runs and at any position, so "--log -h" prints the help too.
  if (std::any_of(Args.begin(), Args.end(), isHelp)) {
    Out += kwlog::vcl::ToUtf8(Tool.Usage);
    return kExitHelp;
  }
  try {
    return Tool.Run(Args, Out, Err);
  } catch (const EUsage& e) {
    // Drops what the run had written before the error. Exceptions other than EUsage pass through
    // to the caller.
    Out.clear();
    Err += kwlog::vcl::ToUtf8(String(Tool.Name) + L": " + e.Problem + L"\n" + Tool.Usage);
    return kExitUsage;
  }
}

int ToolMain(const TTool& Tool) {
  std::vector<String> args;
  std::string out, err;
  // Stays the result when the command line cannot be read.
  int status = kExitUsage;
  if (ReadArguments(args))
    status = RunTool(Tool, args, out, err);
  else
    err = kwlog::vcl::ToUtf8(String(Tool.Name) + L": cannot read the command line\n");
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}

}  // namespace kwtool
