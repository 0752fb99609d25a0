// Runs a program to its end and collects one of its output streams, for tool tests.
#pragma once

#include <string>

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

}  // namespace kwtest
