#include <windows.h>

#include "src/core/LogMutex.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/classes/Streams.h"

namespace kwlog {

namespace {

constexpr int kSlots = 32;
// A turn through the mutex clears the entries of dead waiters now and then: each check of a
// live one costs an OpenProcess.
constexpr unsigned kSweepEvery = 64;
constexpr std::size_t kCachedLocks = 16;
constexpr DWORD kOwnerCheckMs = 100;

}  // namespace

// The page every process writing the log maps; the system gives it zero-filled.
struct TLogShared {
  volatile LONG64 Owner;            ///< token of the process holding the log without the mutex
  volatile LONG64 Waiting;          ///< writers queued for or holding the mutex
  volatile LONG64 Generation;       ///< replacements of the log's file
  volatile LONG64 WriteAt;          ///< the write in progress: where it starts ...
  volatile LONG64 WriteEnd;         ///< ... and the size it makes the file; 0: none
  volatile LONG64 Waiters[kSlots];  ///< tokens of the writers counted in Waiting, where room
};

namespace {

// 64-bit reads of the shared page are interlocked: a plain one is two loads on i686.
LONG64 Load(volatile LONG64& Value) { return InterlockedCompareExchange64(&Value, 0, 0); }

// A process's token: its id and the low half of its start time, so that an id the system
// gave again to a new process is not taken for the dead one. Never 0.
LONG64 TokenOf(DWORD pid, HANDLE process) {
  FILETIME created = {}, exited, kernel, user;
  GetProcessTimes(process, &created, &exited, &kernel, &user);
  return static_cast<LONG64>((static_cast<std::uint64_t>(pid) << 32) | created.dwLowDateTime);
}

LONG64 OwnToken() {
  static const LONG64 token = TokenOf(GetCurrentProcessId(), GetCurrentProcess());
  return token;
}

// The process of a token, opened to wait for its end, or empty; `gone` tells whether it has
// ended (a process that cannot be opened for want of rights counts as alive).
vcl::THandle OpenTokenProcess(LONG64 token, bool& gone) {
  const auto pid = static_cast<DWORD>(static_cast<std::uint64_t>(token) >> 32);
  vcl::THandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) {
    gone = GetLastError() == ERROR_INVALID_PARAMETER;
    return process;
  }
  gone = WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0 ||
         TokenOf(pid, process.Get()) != token;
  if (gone) process.Reset();
  return process;
}

// The full path, case-folded without regard to the user's locale, so that every process and
// every spelling of one file come to the same key.
vcl::String FoldedFullPath(const vcl::String& path) {
  const vcl::String full = vcl::ExpandFileName(path);
  vcl::String folded(full.size(), L'\0');
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(),
                              static_cast<int>(full.size()), folded.data(),
                              static_cast<int>(folded.size()), nullptr, nullptr, 0);
  return n > 0 ? folded.substr(0, static_cast<std::size_t>(n)) : full;
}

std::uint64_t Fnv1a(const vcl::String& text, std::uint64_t basis) {
  std::uint64_t hash = basis;
  for (wchar_t c : text) {
    hash ^= static_cast<std::uint16_t>(c);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

// Object names hold at most MAX_PATH characters and no '\' past the namespace: the key goes
// in as two 64-bit hashes.
vcl::String ObjectName(const vcl::String& key, const wchar_t* kind) {
  return L"Local\\kwlog-log-" + vcl::IntToHex(Fnv1a(key, 0xCBF29CE484222325ULL), 16) +
         vcl::IntToHex(Fnv1a(key, 0x84222325CBF29CE4ULL), 16) + kind;
}

// The locks of the logs written lately, the latest first, each under its key and the last
// spelling it was asked for by; used under LogFileLock.
struct TCachedLock {
  vcl::String Key, Spelling;
  std::shared_ptr<TLogMutex> Mutex;
};

std::vector<TCachedLock>& CachedLocks() {
  static std::vector<TCachedLock> locks;
  return locks;
}

// A full path names one file whatever the current folder: asked for by the same spelling,
// its lock is found without normalising the path again.
bool IsFullPath(const vcl::String& path) {
  return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         path.starts_with(L"\\\\");
}

}  // namespace

std::shared_ptr<TLogMutex> TLogMutex::For(const vcl::String& Path) {
  auto& locks = CachedLocks();
  auto hit = locks.end();
  if (IsFullPath(Path))
    hit =
        std::find_if(locks.begin(), locks.end(), [&](const auto& l) { return l.Spelling == Path; });
  if (hit == locks.end()) {
    const vcl::String key = FoldedFullPath(Path);
    hit = std::find_if(locks.begin(), locks.end(), [&](const auto& l) { return l.Key == key; });
    if (hit == locks.end()) {
      locks.insert(locks.begin(), {key, Path, std::make_shared<TLogMutex>(key, Path)});
      if (locks.size() > kCachedLocks) locks.pop_back();
      return locks.front().Mutex;
    }
    hit->Spelling = Path;
  }
  std::rotate(locks.begin(), hit, hit + 1);
  return locks.front().Mutex;
}

TLogMutex::TLogMutex(const vcl::String& Key, const vcl::String& Path) {
  auto made = [&](void* handle) {
    if (!handle) vcl::RaiseFileError(Path, false, GetLastError());
    return vcl::THandle(handle);
  };
  FMutex = made(CreateMutexW(nullptr, FALSE, ObjectName(Key, L"").c_str()));
  FTurn = made(CreateEventW(nullptr, FALSE, FALSE, ObjectName(Key, L"-turn").c_str()));
  FMapping = made(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                     sizeof(TLogShared), ObjectName(Key, L"-state").c_str()));
  FShared = static_cast<TLogShared*>(
      MapViewOfFile(FMapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(TLogShared)));
  if (!FShared) vcl::RaiseFileError(Path, false, GetLastError());
}

TLogMutex::~TLogMutex() {
  Release();
  UnmapViewOfFile(FShared);
}

bool TLogMutex::TryClaim() {
  if (Load(FShared->Waiting) != 0) return false;
  if (InterlockedCompareExchange64(&FShared->Owner, OwnToken(), 0) != 0) return false;
  // Whoever queued before the claim was visible waits for it: let go, it goes first.
  if (Load(FShared->Waiting) == 0) return true;
  InterlockedExchange64(&FShared->Owner, 0);
  SetEvent(FTurn.Get());
  return false;
}

void TLogMutex::Queue() {
  InterlockedIncrement64(&FShared->Waiting);
  for (int i = 0; i < kSlots; ++i)
    if (InterlockedCompareExchange64(&FShared->Waiters[i], OwnToken(), 0) == 0) {
      FSlot = i;
      return;
    }
  FSlot = -1;
}

void TLogMutex::Unqueue() {
  if (FSlot >= 0) InterlockedExchange64(&FShared->Waiters[FSlot], 0);
  FSlot = -1;
  InterlockedDecrement64(&FShared->Waiting);
}

bool TLogMutex::Acquire(const vcl::String& Path, unsigned long WaitMs) {
  if (TryClaim()) {
    FHeld = THeld::Owner;
    return false;
  }
  Queue();
  const DWORD got = WaitForSingleObject(FMutex.Get(), WaitMs);
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    const DWORD code = got == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
    Unqueue();
    vcl::RaiseFileError(Path, false, code);
  }
  FHeld = THeld::Mutex;
  bool died = got == WAIT_ABANDONED;
  try {
    died = WaitForOwner(Path, WaitMs) || died;
  } catch (...) {
    Release();
    throw;
  }
  if (died || ++FTurns % kSweepEvery == 0) SweepDeadWaiters();
  return died;
}

// Holding the mutex, waits until the process holding the log through the owner word lets go
// (it wakes the turn event) or ends; true when it ended holding it.
bool TLogMutex::WaitForOwner(const vcl::String& Path, unsigned long WaitMs) {
  const ULONGLONG deadline = GetTickCount64() + WaitMs;
  for (LONG64 owner; (owner = Load(FShared->Owner)) != 0;) {
    bool gone = false;
    vcl::THandle process = OpenTokenProcess(owner, gone);
    if (gone) {
      if (InterlockedCompareExchange64(&FShared->Owner, 0, owner) == owner) return true;
      continue;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) vcl::RaiseFileError(Path, false, ERROR_TIMEOUT);
    HANDLE waits[] = {FTurn.Get(), process.Get()};
    WaitForMultipleObjects(process ? 2 : 1, waits, FALSE,
                           static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kOwnerCheckMs)));
  }
  return false;
}

// A process that died while queued stays counted in Waiting and would keep every later
// writer on the mutex: its entry is cleared.
void TLogMutex::SweepDeadWaiters() {
  for (int i = 0; i < kSlots; ++i) {
    const LONG64 token = Load(FShared->Waiters[i]);
    if (i == FSlot || token == 0) continue;
    bool gone = false;
    OpenTokenProcess(token, gone);
    if (gone && InterlockedCompareExchange64(&FShared->Waiters[i], 0, token) == token)
      InterlockedDecrement64(&FShared->Waiting);
  }
}

void TLogMutex::Release() {
  if (FHeld == THeld::Owner) {
    InterlockedExchange64(&FShared->Owner, 0);
    if (Load(FShared->Waiting) != 0) SetEvent(FTurn.Get());
  } else if (FHeld == THeld::Mutex) {
    Unqueue();
    ReleaseMutex(FMutex.Get());
  }
  FHeld = THeld::None;
}

std::uint64_t TLogMutex::Generation() const {
  return static_cast<std::uint64_t>(Load(FShared->Generation));
}

void TLogMutex::NewGeneration() { InterlockedIncrement64(&FShared->Generation); }

void TLogMutex::BeginWrite(std::int64_t At, std::int64_t End) {
  InterlockedExchange64(&FShared->WriteAt, At);
  InterlockedExchange64(&FShared->WriteEnd, End);
}

void TLogMutex::EndWrite() { InterlockedExchange64(&FShared->WriteEnd, 0); }

bool TLogMutex::TakeUnfinishedWrite(std::int64_t& At, std::int64_t& End) {
  End = InterlockedExchange64(&FShared->WriteEnd, 0);
  At = Load(FShared->WriteAt);
  return End != 0;
}

std::int64_t TLogMutex::Queued() const { return Load(FShared->Waiting); }

}  // namespace kwlog
