/*
 * Keeps the logs opened through the C interface in one process-wide table and hands out numbers
 * dressed as pointers. A call looks its handle up, gets shared ownership of the log and works on
 * it without the table's lock. That lock guards the table alone; FSettings in each TCLog
 * separately keeps writes apart from changes of the rollover settings.
 */
#include "src/capi/CLogs.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "src/capi/CallStatus.h"

namespace kwlog::capi {

namespace {

struct TLogTable {
  std::mutex Lock;
  std::uintptr_t LastHandle = 0;
  std::unordered_map<std::uintptr_t, std::shared_ptr<TCLog>> Logs;
};

TLogTable& Table() {
  static TLogTable table;
  return table;
}

std::uintptr_t KeyOf(kwlog_log* Handle) {
  if (!Handle) throw ECApiError(KWLOG_ERROR_HANDLE, "log is NULL");
  // The handle is only a number and is never dereferenced, so a stale one is found missing from
  // the table instead of touching freed memory.
  return reinterpret_cast<std::uintptr_t>(Handle);
}

[[noreturn]] void RaiseNotOpen() {
  throw ECApiError(KWLOG_ERROR_HANDLE,
                   "log is not an open log (it was closed, or kwlog_log_open never returned it)");
}

}  // namespace

void SetLogFileAsGiven(TKwLogBase& Log, const vcl::String& Path, TKwLogFormatting Format) {
  // The format rewrites the name's extension, so the name comes after it.
  Log.SetFormatting(Format);
  Log.SetLogFile(Path);
}

vcl::TOwned<TKwLogBase> MakeLog(const vcl::String& Path, TKwLogFormatting Format) {
  vcl::TOwned<TKwLogBase> log(vcl::TComponent::New<TKwLogBase>(nullptr));
  SetLogFileAsGiven(*log, Path, Format);
  return log;
}

void TCLog::Write(const vcl::String& Name, const vcl::String& Value) {
  // Shared, so writes do not shut each other out here, but none can run while SetRollover has
  // changed just one of its two settings.
  std::shared_lock<vcl::TReadWriteLock> settled(FSettings);
  FLog->WriteAsString(Name, Value);
}

void TCLog::SetRollover(unsigned long long MaxSize, int MaxFiles) {
  constexpr auto largest =
      static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  // Checked before the cast, since a larger value would not fit the signed size.
  if (MaxSize > largest)
    throw ECApiError(KWLOG_ERROR_ARGUMENT, "max_size is " + std::to_string(MaxSize) +
                                               ", above the largest log size (" +
                                               std::to_string(largest) + " bytes)");
  std::unique_lock<vcl::TReadWriteLock> alone(FSettings);
  const std::int64_t before = FLog->MaxLogSize();
  FLog->SetMaxLogSize(static_cast<std::int64_t>(MaxSize));
  try {
    FLog->SetMaxLogFiles(MaxFiles);
  } catch (...) {
    // Both settings change or neither does: if the file count is refused, the old size returns
    // before the error goes on.
    FLog->SetMaxLogSize(before);
    throw;
  }
}

kwlog_log* AddLog(vcl::TOwned<TKwLogBase> Log) {
  auto shared = std::make_shared<TCLog>(std::move(Log));
  TLogTable& table = Table();
  std::lock_guard<std::mutex> hold(table.Lock);
  std::uintptr_t key;
  // Keys count up from 1, so a closed handle is not soon reused. Should the counter wrap, 0 is
  // skipped because it would read as NULL, and so are the keys of logs still open.
  do {
    key = ++table.LastHandle;
  } while (key == 0 || table.Logs.count(key));
  table.Logs.emplace(key, std::move(shared));
  return reinterpret_cast<kwlog_log*>(key);
}

std::shared_ptr<TCLog> FindLog(kwlog_log* Handle) {
  const std::uintptr_t key = KeyOf(Handle);
  TLogTable& table = Table();
  std::lock_guard<std::mutex> hold(table.Lock);
  const auto found = table.Logs.find(key);
  if (found == table.Logs.end()) RaiseNotOpen();
  // Returns a copy of the shared pointer, which keeps the log alive for the caller even if another
  // thread removes it meanwhile.
  return found->second;
}

void RemoveLog(kwlog_log* Handle) {
  const std::uintptr_t key = KeyOf(Handle);
  std::shared_ptr<TCLog> log;
  TLogTable& table = Table();
  {
    std::lock_guard<std::mutex> hold(table.Lock);
    const auto found = table.Logs.find(key);
    if (found == table.Logs.end()) RaiseNotOpen();
    // Moved out before the erase, which would otherwise destroy the log while the table is locked
    // and hold up calls on other logs.
    log = std::move(found->second);
    table.Logs.erase(found);
  }
  // Freed here, outside the table's lock, unless a write on another thread still holds it.
}

}  // namespace kwlog::capi
