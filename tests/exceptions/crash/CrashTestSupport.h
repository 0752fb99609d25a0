// Runs of crashapp.exe for the tests of the process-wide capture, and reading what a run
// left behind.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "tests/support/common/RunProcess.h"

namespace kwlog::test {

/// How crashapp.exe ends after a report in the message loop, and after std::terminate.
inline constexpr unsigned long kLoopExitCode = 7;
inline constexpr unsigned long kAbortExitCode = 3;

/// One run of crashapp.exe (KW_CRASHAPP) writing crash.log in a new scratch folder of its
/// own: started by the constructor, waited for by Finish, which ends a run still going
/// after 60 s.
class TCrashRun {
 public:
  TCrashRun(const std::string& Kind, const std::string& Place, const std::wstring& Options = {});
  void Finish();

  /// Kind, place and options, for messages.
  std::string Name() const { return FName; }
  unsigned long ExitCode() const { return FExitCode; }
  /// From the process's start to its end, as the system counts them.
  unsigned long ElapsedMs() const { return FElapsedMs; }
  const vcl::String& Folder() const { return FFolder; }
  vcl::String LogFile() const { return FFolder + L"crash.log"; }
  /// The log's text; empty when there is none.
  vcl::String Log() const;
  /// The file beside the log that a report went into instead of it; empty when none.
  vcl::String SideLog() const;
  /// The files in the folder whose names match Pattern (wildcards as FindFirstFile takes
  /// them), as full paths.
  std::vector<vcl::String> Files(const vcl::String& Pattern) const;

 private:
  std::string FName;
  vcl::String FFolder;
  kwtest::TProcess FProcess;
  unsigned long FExitCode = 0xFFFFFFFF;
  unsigned long FElapsedMs = 0;
};

/// The text of a file (UTF-8); empty when it is missing.
vcl::String ReadText(const vcl::String& Path);
/// Reports in a text log: their class name lines.
size_t Reports(const vcl::String& Log);
bool Has(const vcl::String& Text, const vcl::String& Piece);
/// The line number, as text, of the comment "// crash-site: NAME" in CrashApp.cpp.
vcl::String MarkerLine(const char* Name);
/// The source location of a report whose exception came from Procedure at the marker's line.
vcl::String SourceLines(const vcl::String& Procedure, const char* Marker);

}  // namespace kwlog::test
