/*
 * Runs the crash host in a scratch folder of its own and reads back what it left there. The
 * constructor puts the command line together, and Finish must come before the exit code and
 * elapsed time are used. The free functions search the report's text, taking expected line numbers
 * from markers in the host's source, so edits there need no change in the tests.
 */
#include <windows.h>

#include "tests/exceptions/crash/CrashTestSupport.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "platform/rtl/Numbers.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog::test {

using vcl::String;

namespace {

// A crash ends in seconds, but Wine's minidump writer is slow: a dump that took 9 s alone
// took more than 60 s beside the other tests' programs.
constexpr unsigned long kRunLimitMs = 240000;

std::wstring CrashApp() {
  const char* path = std::getenv("KW_CRASHAPP");
  if (!path || !*path) throw std::runtime_error("KW_CRASHAPP is not set");
  return kwtest::WinPath(path);
}

unsigned long long Ticks(const FILETIME& t) {
  return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Widens char by char, which is right for ASCII only, such as the kind and place names.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

// FFolder is joined directly to file names, so it must end in a separator.
TCrashRun::TCrashRun(const std::string& Kind, const std::string& Place, const std::wstring& Options)
    : FName(Kind + " " + Place + " " + vcl::ToUtf8(Options)),
      FFolder(kwtest::ScratchDir(L"crash")),
      FProcess(L"\"" + CrashApp() + L"\" \"" + FFolder + L"crash.log\" " + Wide(Kind) + L" " +
                   Wide(Place) + L" " + Options,
               FFolder + L"output.txt") {}

void TCrashRun::Finish() {
  if (!FProcess.Wait(kRunLimitMs, FExitCode)) {
    FProcess.Terminate(1);
    // Marks a run that timed out, instead of the 1 passed to Terminate.
    FExitCode = 0xFFFFFFFF;
  }
  FILETIME created, exited, kernel, user;
  if (FProcess.Times(created, exited, kernel, user))
    FElapsedMs = static_cast<unsigned long>((Ticks(exited) - Ticks(created)) / 10000);
}

String TCrashRun::Log() const { return ReadText(LogFile()); }

std::vector<String> TCrashRun::Files(const String& Pattern) const {
  std::vector<String> files;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((FFolder + Pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    files.push_back(FFolder + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

String TCrashRun::SideLog() const {
  std::vector<String> side = Files(L"crash-*.log");
  return side.empty() ? String() : side.front();
}

String ReadText(const String& Path) { return vcl::FromUtf8(kwtest::ReadFileBytes(Path)); }

size_t Reports(const String& Log) {
  size_t count = 0;
  // The leading line break is part of the match, so the words inside a line do not count.
  for (size_t at = Log.find(L"\r\nClassname: "); at != String::npos;
       at = Log.find(L"\r\nClassname: ", at + 1))
    ++count;
  return count;
}

bool Has(const String& Text, const String& Piece) { return Text.find(Piece) != String::npos; }

String MarkerLine(const char* Name) {
  std::istringstream source(
      kwtest::ReadFileBytes(kwtest::SourcePath("tests/exceptions/crash/CrashApp.cpp")));
  const std::string marker = std::string("// crash-site: ") + Name;
  std::string line;
  for (int number = 1; std::getline(source, line); ++number) {
    // Only blanks or a carriage return may follow the marker, so "run" would not match "runtime".
    const size_t at = line.find(marker);
    if (at != std::string::npos &&
        line.find_first_not_of(" \r", at + marker.size()) == std::string::npos)
      return vcl::IntToStr(number);
  }
  throw std::runtime_error("no marker " + marker);
}

String SourceLines(const String& Procedure, const char* Marker) {
  return L"\r\nUnit: CrashApp\r\nProcedure: " + Procedure + L"\r\nLine No: " + MarkerLine(Marker) +
         L" ";
}

}  // namespace kwlog::test
