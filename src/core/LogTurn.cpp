#include <windows.h>

#include "src/core/LogTurn.h"

#include "platform/rtl/ScopeExit.h"
#include "src/core/LogBase.h"

namespace kwlog {

TLogTurn::TLogTurn(const vcl::String& Path) : FPath(Path) { Enter(); }

TLogTurn::~TLogTurn() { Leave(); }

void TLogTurn::Enter() {
  LogFileLock->Enter();
  try {
    FMutex = TLogMutex::For(FPath);
    FTakenOver = FMutex->Acquire(FPath) || FTakenOver;
  } catch (...) {
    LogFileLock->Leave();
    throw;
  }
  FHeld = true;
}

void TLogTurn::Leave() {
  if (!FHeld) return;
  FHeld = false;
  FMutex->Release();
  LogFileLock->Leave();
}

void TLogTurn::Pause(unsigned long Ms) {
  Leave();
  Sleep(Ms);
  Enter();
}

void TLogTurn::RepairTornWrite(TLogHandle& File) {
  if (!FTakenOver) return;
  FTakenOver = false;
  std::int64_t at = 0, end = 0;
  if (!FMutex->TakeUnfinishedWrite(at, end)) return;
  const std::int64_t size = File.Size();
  if (at < size && size < end) File.Truncate(at);
}

void TLogTurn::Write(TLogHandle& File, std::int64_t At, std::string_view Bytes) {
  FMutex->BeginWrite(At, At + static_cast<std::int64_t>(Bytes.size()));
  vcl::TScopeExit ended([this] { FMutex->EndWrite(); });
  File.WriteAt(At, Bytes);
}

}  // namespace kwlog
