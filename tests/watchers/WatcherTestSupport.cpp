/*
 * Helpers for the watcher tests: a log of callbacks, bounded waits, a leak check on handles and
 * threads, and changes to files and registry keys. LoopUntil and LoopFor go through PumpUntil, so
 * queued hand-overs can run, while HandOverQueued blocks on the sync event and leaves them queued.
 * A leak check takes ProcessCounts before the work and passes it to CountsReturnTo, which counts
 * again until both numbers match. ASSERT_TRUE in the file and registry helpers leaves the helper
 * alone, so the calling test goes on after such a failure unless it checks for it.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "tests/watchers/WatcherTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/classes/Registry.h"
#include "platform/forms/Application.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/driver/Driver.h"

namespace kwtest {

namespace {

constexpr int LimitMs = 5000;

// The application object, whose window wakes the message loop for hand-overs, exists
// before any watcher starts, as in a real host.
class TApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { kwlog::vcl::GetApplication(); }
};
// Runs during static initialisation, ahead of RUN_ALL_TESTS. googletest owns the registered
// environment and deletes it, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const ApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

// One entry of the system's handle table (SystemExtendedHandleInformation).
struct THandleEntry {
  // The query's buffer is read through this struct, so the order and sizes of the fields have to
  // match what the system writes.
  void* Object;
  ULONG_PTR ProcessId;
  ULONG_PTR Value;
  ULONG Access;
  USHORT CreatorBackTraceIndex;
  USHORT TypeIndex;
  ULONG Attributes;
  ULONG Reserved;
};
struct THandleTable {
  ULONG_PTR Count;
  ULONG_PTR Reserved;
  // Declared with one element, but the system writes Count of them back to back.
  THandleEntry Entries[1];
};

// This process's entries of the system's handle table: Wine 8 answers
// GetProcessHandleCount with 0, but keeps the table.
unsigned long HandlesInSystemTable() {
  using TQuery = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  // ntdll is loaded in every Windows process, so its handle can be asked for without loading or
  // freeing the library.
  static const auto query = reinterpret_cast<TQuery>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  constexpr ULONG SystemExtendedHandleInformation = 64;
  std::vector<char> buffer(1 << 20);
  ULONG needed = 0;
  // The table covers the whole system and its size is not known beforehand, so the buffer starts
  // at 1 MiB and doubles after each nonzero status.
  while (query(SystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
               &needed) != 0) {
    // Also ends the loop when the query fails for another reason. The test precedes the doubling,
    // so 128 MiB is the last size tried before 0 is returned.
    if (buffer.size() > (64U << 20)) return 0;
    buffer.resize(buffer.size() * 2);
  }
  const auto* table = reinterpret_cast<const THandleTable*>(buffer.data());
  unsigned long count = 0;
  for (ULONG_PTR i = 0; i < table->Count; ++i)
    if (table->Entries[i].ProcessId == GetCurrentProcessId()) ++count;
  return count;
}

}  // namespace

void TReportLog::Add(kwlog::vcl::TObject* Sender, int Action, std::wstring FileName,
                     std::wstring OldFileName) {
  // The thread id is taken inside the callback, so a test can tell which thread the watcher
  // reported on.
  Reports.push_back(
      {Sender, Action, GetCurrentThreadId(), std::move(FileName), std::move(OldFileName)});
}

std::vector<int> TReportLog::Actions() const {
  std::vector<int> actions;
  for (const TReport& r : Reports) actions.push_back(r.Action);
  return actions;
}

bool LoopUntil(const std::function<bool()>& Cond) { return PumpUntil(Cond, LimitMs); }

void LoopFor(int Ms) {
  // The condition never holds, so the loop runs for the full time.
  PumpUntil([] { return false; }, Ms);
}

bool HandOverQueued() {
  return WaitForSingleObject(kwlog::vcl::SyncEventHandle(), LimitMs) == WAIT_OBJECT_0;
}

kwlog::vcl::THandle ThreadHandleOf(kwlog::vcl::TThread* Thread) {
  HANDLE copy = nullptr;
  // The kernel keeps a thread object while a handle to it is open, so Ended can still be asked
  // after the worker has closed its own handle. With DUPLICATE_SAME_ACCESS the access argument 0
  // is ignored.
  DuplicateHandle(GetCurrentProcess(), Thread->Handle(), GetCurrentProcess(), &copy, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  return kwlog::vcl::THandle(copy);
}

bool Ended(const kwlog::vcl::THandle& Thread) {
  // A thread's handle becomes signalled when the thread ends and stays so; the zero timeout makes
  // this a poll.
  return WaitForSingleObject(Thread.Get(), 0) == WAIT_OBJECT_0;
}

TProcessCounts ProcessCounts() {
  TProcessCounts counts;
  GetProcessHandleCount(GetCurrentProcess(), &counts.Handles);
  if (counts.Handles == 0) counts.Handles = HandlesInSystemTable();
  // Opened after the handles were counted, so the snapshot's own handle is not among them. It
  // lists the threads of the whole system, hence the owner check in the loop.
  const kwlog::vcl::THandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry = {};
  // Thread32First fails unless dwSize is set.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more;
       more = Thread32Next(snapshot.Get(), &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++counts.Threads;
  return counts;
}

::testing::AssertionResult CountsReturnTo(const TProcessCounts& Before) {
  // The counts must be equal: ending below Before fails as well as ending above it.
  if (LoopUntil([&] { return ProcessCounts() == Before; })) return ::testing::AssertionSuccess();
  const TProcessCounts now = ProcessCounts();
  return ::testing::AssertionFailure() << "handles " << Before.Handles << " -> " << now.Handles
                                       << ", threads " << Before.Threads << " -> " << now.Threads;
}

// An exception that leaves Work ends the process, because it would escape the thread's function.
void OnOtherThread(const std::function<void()>& Work) { std::thread(Work).join(); }

std::wstring WatchedFolder(const std::wstring& tag) {
  std::wstring dir = ScratchDir(tag);
  dir.pop_back();
  return dir;
}

void CreateEmptyFile(const std::wstring& path) {
  // CREATE_NEW fails when the file exists already. The handle closes on return, which ends the
  // exclusive access that share mode 0 gives.
  const kwlog::vcl::THandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(file) << "cannot create the file";
}

void MakeFolder(const std::wstring& path) {
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << "cannot create the folder";
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        DeleteFileW(child.c_str());
    } while (FindNextFileW(find, &found));
    // Closed before the folder is removed, since an open search handle keeps the folder in use.
    FindClose(find);
  }
  // Succeeds for an empty folder only, hence the depth-first order. A DeleteFileW that failed is
  // not reported by itself; it shows here as a folder that cannot be removed.
  ASSERT_TRUE(RemoveDirectoryW(path.c_str())) << "cannot remove the folder: " << GetLastError();
}

void SetRegistryValue(const std::wstring& Key, const std::wstring& Name,
                      const std::wstring& Value) {
  kwlog::vcl::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(L"\\" + Key, true));
  reg.WriteString(Name, Value);
}

void AddRegistryKey(const std::wstring& Key) {
  kwlog::vcl::TRegistry reg;
  ASSERT_TRUE(reg.CreateKey(L"\\" + Key));
}

void RemoveRegistryKey(const std::wstring& Key) {
  kwlog::vcl::TRegistry reg;
  ASSERT_TRUE(reg.DeleteKey(L"\\" + Key));
}

TScratchKeys::~TScratchKeys() {
  kwlog::vcl::TRegistry reg;
  // The result is not checked, so a key that the test has removed itself does not count as a
  // failure.
  for (const std::wstring& key : FKeys) reg.DeleteKey(L"\\" + key);
}

std::wstring TScratchKeys::New() {
  // Shared by all TScratchKeys objects, so two of them in one process get different keys: process
  // 4711 makes watchers-4711-1, then watchers-4711-2.
  static int counter = 0;
  std::wstring key = L"Software\\KwLogTests\\watchers-" + std::to_wstring(GetCurrentProcessId()) +
                     L"-" + std::to_wstring(++counter);
  AddRegistryKey(key);
  FKeys.push_back(key);
  return key;
}

}  // namespace kwtest
