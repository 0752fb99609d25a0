// Runs a program to its end and collects one of its output streams, for tool tests.
#pragma once

#include <string>

struct _FILETIME;

namespace kwtest {

enum class TCapture { StdOut, StdErr };

struct TRunResult {
  bool Started = false;
  unsigned long ExitCode = 0;
  std::string Output;  ///< the captured stream, bytes as written
};

/// Starts CommandLine (program path quoted as needed), captures the chosen stream and
/// waits for the program to end; the other stream goes to this process's own.
TRunResult RunProcess(const std::wstring& CommandLine, TCapture Capture = TCapture::StdOut);

/// A program started to run beside the test, for tests that run several at once; its
/// output goes to this process's own, or with OutputFile (both streams) into that file. The
/// handles are closed with the object; the program is not ended.
class TProcess {
 public:
  explicit TProcess(const std::wstring& CommandLine, const std::wstring& OutputFile = {});
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;
  TProcess(TProcess&& Other) noexcept;

  bool Started() const { return FProcess != nullptr; }
  /// Waits at most TimeoutMs for the end; true, with ExitCode set, when the program ended.
  bool Wait(unsigned long TimeoutMs, unsigned long& ExitCode);
  /// Ends the program at once (TerminateProcess) and waits for it to be gone.
  bool Terminate(unsigned long ExitCode);
  /// The program's times, as GetProcessTimes gives them (FILETIME), once it has ended.
  bool Times(_FILETIME& Created, _FILETIME& Exited, _FILETIME& Kernel, _FILETIME& User) const;

 private:
  void* FProcess = nullptr;
};

}  // namespace kwtest
