/*
 * Decides how much of a sequence the current log file can take, and moves log files out of the way
 * by renaming them. When EntriesThatFit gives 0, RollOver follows PlanRotation to shift the
 * numbered files and free the log's own name. The moves build on Rename and report failure as
 * false instead of raising.
 */
#include <windows.h>

#include "src/core/LogRollover.h"

#include <atomic>

#include "src/core/KeptLog.h"
#include "src/core/LogCnst.h"
#include "src/core/LogTurn.h"

namespace kwlog {

namespace {

constexpr int kMaxDamaged = 1000;

vcl::String Beside(const vcl::String& path, const vcl::String& infix) {
  const vcl::String ext = vcl::ExtractFileExt(path);
  return path.substr(0, path.size() - ext.size()) + L"." + infix + ext;
}

bool Exists(const vcl::String& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Rename(const vcl::String& from, const vcl::String& to) {
  // Without flags the move fails when the target exists, so no rename here can overwrite a log.
  return MoveFileExW(from.c_str(), to.c_str(), 0);
}

}  // namespace

vcl::String SiblingName(const vcl::String& Path, int N) { return Beside(Path, vcl::IntToStr(N)); }

vcl::String DamagedName(const vcl::String& Path, int N) {
  return Beside(Path, L"damaged-" + vcl::IntToStr(N));
}

std::size_t EntriesThatFit(const TLogPlace& Place, std::span<const std::string_view> Entries,
                           std::int64_t Limit) {
  if (Limit <= 0) return Entries.size();
  std::int64_t size =
      Place.At + static_cast<std::int64_t>(Place.Header.size() + Place.Close.size());
  std::size_t count = 0;
  for (std::string_view entry : Entries) {
    size += static_cast<std::int64_t>(entry.size());
    // With At 900, a Close of 7 bytes, entries of 50 and Limit 1000, the sizes are 957 and 1007:
    // one entry fits.
    if (size > Limit && (count > 0 || Place.At > 0)) break;
    ++count;
  }
  return count;
}

TRotation PlanRotation(const std::function<bool(int)>& Exists, int MaxFiles) {
  // With MaxFiles 5 and files 1, 2 and 4 present, the gap at 3 gives Shift 2 and file 4 stays put.
  // With all five present, file 5 is removed and Shift is 4.
  for (int n = 1; n <= MaxFiles; ++n)
    if (!Exists(n)) return {false, n - 1};
  return {true, MaxFiles - 1};
}

// The open handle does not stand in the way: it shares deletion. Once the log is renamed
// it names file 1 and is closed.
bool RollOver(TLogTurn& Turn, TKeptLog& Kept, const vcl::String& Path, int MaxFiles) {
  const TRotation plan =
      PlanRotation([&](int n) { return Exists(SiblingName(Path, n)); }, MaxFiles);
  if (plan.RemoveLast && !RemoveLog(SiblingName(Path, MaxFiles))) return false;
  // The highest number goes first, so each target name is already free.
  for (int n = plan.Shift; n >= 1; --n)
    if (!Rename(SiblingName(Path, n), SiblingName(Path, n + 1))) return false;
  if (!Rename(Path, SiblingName(Path, 1))) return false;
  Kept.Close();
  Turn.Mutex().NewGeneration();
  return true;
}

bool RemoveLog(const vcl::String& Path) {
  // The counter keeps names apart when one process removes two files within the same clock tick.
  static std::atomic<unsigned> removed{0};
  const vcl::String aside = Path + L"." + vcl::IntToHex(GetCurrentProcessId(), 8) + L"-" +
                            vcl::IntToHex(GetTickCount64(), 16) + L"-" + vcl::IntToStr(++removed) +
                            L".removed";
  if (!Rename(Path, aside)) return false;
  DeleteFileW(aside.c_str());
  return true;
}

bool MoveAside(const vcl::String& Path) {
  // The numbers end at 999; when all are taken, the file stays where it is.
  for (int n = 1; n < kMaxDamaged; ++n)
    if (!Exists(DamagedName(Path, n))) return Rename(Path, DamagedName(Path, n));
  return false;
}

std::vector<vcl::String> ExistingLogFiles(const vcl::String& Path) {
  std::vector<vcl::String> files;
  if (Exists(Path)) files.push_back(Path);
  // A missing number does not end the search, since a rollover that stopped half way leaves a gap.
  for (int n = 1; n <= KwLMaxLogFilesLimit; ++n)
    if (Exists(SiblingName(Path, n))) files.push_back(SiblingName(Path, n));
  return files;
}

}  // namespace kwlog
