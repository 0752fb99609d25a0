// What the command-line tools share: their arguments taken one by one, -h and --help, usage
// errors followed by the usage text, and the program's main around a tool's run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kwtool {

using kwlog::vcl::String;

/// The exit status of every tool for -h and --help, and for a wrong command line.
inline constexpr int kExitHelp = 0;
inline constexpr int kExitUsage = 2;

/// A tool as its main runs it.
struct TTool {
  /// Leads the tool's messages ("kweventlog").
  const wchar_t* Name;
  /// Lines ending in "\n": printed for -h and --help, and after a usage error.
  const wchar_t* Usage;
  /// Runs the tool on Args (the program name left out), writing UTF-8 text to Out and Err,
  /// and returns the exit status; raises EUsage for a wrong command line.
  int (*Run)(const std::vector<String>& Args, std::string& Out, std::string& Err);
};

/// A wrong command line; Problem says what was wrong.
struct EUsage {
  String Problem;
};

/// Raises EUsage.
[[noreturn]] void UsageError(const String& Problem);

/// Whether Arg stands for an option: "-" or "--" and a name. "-" alone and "-1" are values.
bool IsOption(std::wstring_view Arg);

/// A command line's arguments, taken one by one from the first.
class TArgumentList {
 public:
  explicit TArgumentList(const std::vector<String>& Args) : FArgs(Args) {}

  bool AtEnd() const { return FNext == FArgs.size(); }
  std::size_t Left() const { return FArgs.size() - FNext; }
  /// Takes the next argument; only while not AtEnd.
  const String& Take() { return FArgs[FNext++]; }
  /// Takes the next argument as a value of Option, which What describes ("a log name"): a
  /// usage error when there is none or when it is an option.
  const String& Value(std::wstring_view Option, std::wstring_view What);

 private:
  const std::vector<String>& FArgs;
  std::size_t FNext = 0;
};

/// Runs Tool on Args. With -h or --help among them it only prints the usage on Out; an EUsage
/// from the run leaves "NAME: problem" and the usage on Err, and nothing on Out.
int RunTool(const TTool& Tool, const std::vector<String>& Args, std::string& Out, std::string& Err);

/// The program: RunTool on the process's command line, then Out written to standard output
/// and Err to standard error. Returns the exit status.
int ToolMain(const TTool& Tool);

}  // namespace kwtool
