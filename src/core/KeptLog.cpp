#include <windows.h>

#include "src/core/KeptLog.h"

#include <algorithm>

#include "platform/classes/Streams.h"
#include "src/core/LogRollover.h"

namespace kwlog {

namespace {

// Pauses between attempts on a file that another opener holds: 1, 2, 4, 8, 8, ... ms. They
// stay short because a busy log is free only between two of its writers' closes and opens.
constexpr DWORD kFirstPause = 1;
constexpr DWORD kLongestPause = 8;

std::atomic<std::uint64_t> ShareRetryCount{0};

// A file that a writer of this suite keeps open is shared for writing; a writer that opens
// it per sequence asks for that only when the file is already open for writing elsewhere,
// so that other openers meet the sharing violation while it writes.
TLogHandle OpenRetrying(TLogTurn& turn, const vcl::String& path, bool keep) {
  const ULONGLONG deadline = GetTickCount64() + turn.Waits().ShareMs;
  for (DWORD pause = kFirstPause;; pause = std::min(2 * pause, kLongestPause)) {
    unsigned long code = 0;
    if (auto file = TLogHandle::TryOpen(path, keep, code)) return std::move(*file);
    if (code == ERROR_SHARING_VIOLATION && !keep)
      if (auto file = TLogHandle::TryOpen(path, true, code)) return std::move(*file);
    const ULONGLONG now = GetTickCount64();
    if (code != ERROR_SHARING_VIOLATION || now >= deadline) {
      const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
      vcl::RaiseFileError(path, !existed, code);
    }
    ++ShareRetryCount;
    turn.Pause(static_cast<DWORD>(std::min<ULONGLONG>(pause, deadline - now)));
  }
}

TLogHandle OpenChecked(TLogTurn& turn, const TLogTarget& target) {
  TLogHandle file = OpenRetrying(turn, target.Path, target.Kept != nullptr);
  turn.RepairTornWrite(file);
  if (target.Format != kwlfXML) return file;
  const std::string head = file.Head();
  TXmlShape shape = XmlShape(head);
  if (shape == TXmlShape::Blank && !file.BlankFrom(static_cast<std::int64_t>(head.size())))
    shape = TXmlShape::Foreign;
  if (shape == TXmlShape::Blank && !head.empty()) file.Truncate(0);
  if (shape == TXmlShape::Foreign && MoveAside(target.Path))
    return OpenRetrying(turn, target.Path, target.Kept != nullptr);
  return file;
}

}  // namespace

TLogHandle& TKeptLog::Open(TLogTurn& Turn, const TLogTarget& Target) {
  if (FFile && FMutex == Turn.SharedMutex() && FGeneration == Turn.Mutex().Generation()) {
    Turn.RepairTornWrite(*FFile);
    return *FFile;
  }
  Close();
  FFile.emplace(OpenChecked(Turn, Target));
  FMutex = Turn.SharedMutex();
  FGeneration = Turn.Mutex().Generation();
  FHeld = true;
  return *FFile;
}

void TKeptLog::Close() {
  FFile.reset();
  FMutex.reset();
  FHeld = false;
}

void TKeptLog::Release() {
  if (!FHeld) return;
  vcl::TCriticalSectionGuard guard(*LogFileLock);
  Close();
}

std::uint64_t TKeptLog::ShareRetries() { return ShareRetryCount; }

}  // namespace kwlog
