// Writers in processes of their own, for the figure of several processes on one log: this
// benchmark run again as a child that writes when it is told to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/common/RunProcess.h"

namespace kwbench {

/// The child's part, when the command line asks for it (--child LOG COUNT EVENTS): signals
/// EVENTS-ready, waits for EVENTS-go, writes COUNT text entries of 100 bytes to LOG and
/// signals EVENTS-done. False in a process that is no such child.
bool RunWriterChild(int& ExitCode);

/// Writer processes of one log, started and ready before a round, released together in it.
class TWriterProcesses {
 public:
  TWriterProcesses(int Processes, std::wstring Path, int Entries);
  ~TWriterProcesses();
  TWriterProcesses(const TWriterProcesses&) = delete;
  TWriterProcesses& operator=(const TWriterProcesses&) = delete;
  /// Starts the processes and waits until each is ready (the untimed part of a round).
  void Start();
  /// Releases them and waits until each has written its entries (the timed part).
  void Run();

 private:
  std::wstring FPath;
  int FEntries;
  std::vector<std::wstring> FEvents;  ///< each child's event names start with its own
  std::vector<void*> FReady, FDone, FGo;
  std::vector<std::unique_ptr<kwtest::TProcess>> FProcesses;
};

}  // namespace kwbench
