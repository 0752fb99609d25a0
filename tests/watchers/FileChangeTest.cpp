// The folder watcher's file names: the system's change records read as OnFileChange reports
// them, what Wine reports for each kind of operation, an overflow, a flood from another
// process, nested watchers, and where file names are read at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/ScopeExit.h"
#include "src/watchers/DirectoryChangesSeams.h"
#include "src/watchers/FileChanges.h"
#include "src/watchers/FileNotificationThread.h"
#include "src/watchers/LogFile.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/driver/Driver.h"
#include "tests/watchers/WatcherTestSupport.h"

namespace kwlog::folderwatch {

void PrintTo(const TFileChange& Change, std::ostream* Out) {
  *Out << vcl::ToUtf8(TKwFileActionNames[Change.Action]) << " \"" << vcl::ToUtf8(Change.FileName)
       << "\"";
  if (!Change.OldFileName.empty()) *Out << " from \"" << vcl::ToUtf8(Change.OldFileName) << "\"";
}

}  // namespace kwlog::folderwatch

using namespace kwlog;
using folderwatch::TFileChange;
using kwtest::TReportLog;
using vcl::TOwned;

namespace {

TFileChange Added(const std::wstring& Name) { return {faAdded, Name, {}}; }
TFileChange Removed(const std::wstring& Name) { return {faRemoved, Name, {}}; }
TFileChange Modified(const std::wstring& Name) { return {faModified, Name, {}}; }
TFileChange Renamed(const std::wstring& Name, const std::wstring& Old) {
  return {faRenamed, Name, Old};
}
const TFileChange Overflow = {faOverflow, {}, {}};

// One FILE_NOTIFY_INFORMATION record to lay out.
struct TRecord {
  DWORD Action;
  std::wstring Name;
};

// Records as the system lays them out: each DWORD-aligned, chained by NextEntryOffset.
std::string Records(const std::vector<TRecord>& List) {
  constexpr std::size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  std::string bytes;
  for (std::size_t i = 0; i < List.size(); ++i) {
    const std::size_t nameBytes = List[i].Name.size() * sizeof(wchar_t);
    const std::size_t length = (header + nameBytes + 3) / 4 * 4;
    FILE_NOTIFY_INFORMATION info{};
    info.NextEntryOffset = i + 1 < List.size() ? static_cast<DWORD>(length) : 0;
    info.Action = List[i].Action;
    info.FileNameLength = static_cast<DWORD>(nameBytes);
    std::string record(length, '\0');
    std::memcpy(record.data(), &info, header);
    std::memcpy(record.data() + header, List[i].Name.data(), nameBytes);
    bytes += record;
  }
  return bytes;
}

std::vector<TFileChange> Decode(const std::string& Bytes) {
  return folderwatch::DecodeFileChanges(Bytes.data(), Bytes.size());
}

std::vector<TFileChange> ChangesOf(const TReportLog& Log) {
  std::vector<TFileChange> changes;
  for (const kwtest::TReport& r : Log.Reports)
    changes.push_back({static_cast<TKwFileAction>(r.Action), r.FileName, r.OldFileName});
  return changes;
}

void BindNames(TKwFileLog& Watcher, TReportLog& Log) {
  Watcher.SetOnFileChange(TFileChangeEvent::Bind(
      &Log, [&Log](vcl::TObject* Sender, TKwFileAction Action, const vcl::String& Name,
                   const vcl::String& Old) { Log.Add(Sender, Action, Name, Old); }));
}

TOwned<TKwFileLog> NewWatcher(const std::wstring& Folder, TFileNotificationOptions Options,
                              TReportLog& Log) {
  TOwned<TKwFileLog> watcher(vcl::TComponent::New<TKwFileLog>());
  watcher->SetFolder(Folder);
  watcher->SetOptions(Options);
  BindNames(*watcher, Log);
  return watcher;
}

void BindKinds(TKwFileLog& Watcher, TReportLog& Log) {
  Watcher.SetOnFileNotification(TFileNotifyEvent::Bind(
      &Log,
      [&Log](vcl::TObject* Sender, TFileNotificationOption Action) { Log.Add(Sender, Action); }));
}

// Waits for Expected reports, then a little longer for any that should not come.
std::vector<TFileChange> ChangesAfter(TReportLog& Log, std::size_t Expected) {
  kwtest::LoopUntil([&] { return Log.Count() >= Expected; });
  kwtest::LoopFor(150);
  return ChangesOf(Log);
}

void Append(const std::wstring& Path, const std::string& Bytes) {
  const vcl::THandle file(
      CreateFileW(Path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file) << "cannot open the file";
  DWORD written = 0;
  ASSERT_TRUE(
      WriteFile(file.Get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &written, nullptr));
}

void Move(const std::wstring& From, const std::wstring& To) {
  ASSERT_TRUE(MoveFileW(From.c_str(), To.c_str())) << "cannot move the file";
}

int __stdcall RefuseToRead(void*, void*, unsigned long, int, unsigned long, unsigned long*, void*,
                           void*) {
  SetLastError(ERROR_INVALID_FUNCTION);  // what a share that cannot report its changes says
  return FALSE;
}

// A share that takes the read and then ends it: the read completes at once with an error.
int __stdcall EndTheRead(void*, void*, unsigned long, int, unsigned long, unsigned long*,
                         void* Overlapped, void*) {
  auto* overlapped = static_cast<OVERLAPPED*>(Overlapped);
  overlapped->Internal = static_cast<ULONG_PTR>(0xC00000BBL);  // STATUS_NOT_SUPPORTED
  overlapped->InternalHigh = 0;
  SetEvent(overlapped->hEvent);
  return TRUE;
}

}  // namespace

TEST(FileChangeTest, RecordsBecomeTheReportsInTheirOrder) {
  const std::string oneAdded = Records({{FILE_ACTION_ADDED, L"a.txt"}});
  std::string pastTheEnd = oneAdded;
  const DWORD farAway = 0x1000;
  std::memcpy(pastTheEnd.data(), &farAway, sizeof farAway);
  const struct {
    const char* name;
    std::string bytes;
    std::vector<TFileChange> expected;
  } cases[] = {
      {"added, modified, removed",
       Records({{FILE_ACTION_ADDED, L"a.txt"},
                {FILE_ACTION_MODIFIED, L"a.txt"},
                {FILE_ACTION_REMOVED, L"sub\\b.txt"}}),
       {Added(L"a.txt"), Modified(L"a.txt"), Removed(L"sub\\b.txt")}},
      {"a rename's two records",
       Records({{FILE_ACTION_RENAMED_OLD_NAME, L"old.txt"},
                {FILE_ACTION_RENAMED_NEW_NAME, L"new.txt"}}),
       {Renamed(L"new.txt", L"old.txt")}},
      {"an old name with another old name after it",
       Records({{FILE_ACTION_RENAMED_OLD_NAME, L"gone.txt"},
                {FILE_ACTION_RENAMED_OLD_NAME, L"old.txt"},
                {FILE_ACTION_RENAMED_NEW_NAME, L"new.txt"}}),
       {Removed(L"gone.txt"), Renamed(L"new.txt", L"old.txt")}},
      {"an old name last",
       Records({{FILE_ACTION_ADDED, L"a.txt"}, {FILE_ACTION_RENAMED_OLD_NAME, L"gone.txt"}}),
       {Added(L"a.txt"), Removed(L"gone.txt")}},
      {"a new name alone",
       Records({{FILE_ACTION_RENAMED_NEW_NAME, L"in.txt"}}),
       {Added(L"in.txt")}},
      {"an unknown action",
       Records({{99, L"odd.txt"}, {FILE_ACTION_ADDED, L"a.txt"}}),
       {Added(L"a.txt")}},
      {"no records", {}, {Overflow}},
      {"a name cut short",
       Records({{FILE_ACTION_ADDED, L"a.txt"}, {FILE_ACTION_ADDED, L"cut.txt"}}).substr(0, 40),
       {Added(L"a.txt"), Overflow}},
      {"a next record past the end", pastTheEnd, {Added(L"a.txt"), Overflow}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.expected);
  }
}

// What Wine 8 reports for each operation, step by step. The system's documentation
// describes a rename as two records (old name, new name) and says nothing of moves between
// folders; Wine gives a move between folders of the watched tree as such a rename, with the
// subfolder in the names, and a move out of or into the watched folder alone as removed or
// added. A file truncated and written again is modified twice (once for each). A subtree
// watch covers only the subfolders made after it began (Wine), so each case makes its own.
TEST(FileChangeTest, EachOperationIsReportedWithItsNamesInTheSystemsOrder) {
  using TDo = std::function<void(const std::wstring&)>;
  struct TStep {
    TDo Do;
    std::vector<TFileChange> Reported;
  };
  struct Case {
    const char* name;
    TFileNotificationOptions options;
    TDo setup;
    std::vector<TStep> steps;
    // Wine reports the truncating open and the write of an overwrite as two changes, or as
    // one when they come close together: repeats of one report then count once.
    bool repeatsCountOnce = false;
  };
  const TFileNotificationOptions folderOnly = {foFile, foFolder, foSize, foTime};
  const TFileNotificationOptions subtree = {foFile, foFolder, foSize, foTime, foWatchSubFolders};
  const TDo nothing = [](const std::wstring&) {};
  const TDo withFile = [](const std::wstring& f) { kwtest::WriteFileBytes(f + L"\\a.txt", "abc"); };
  const TDo makeSub = [](const std::wstring& f) { kwtest::MakeFolder(f + L"\\sub"); };
  const std::wstring longName(200, L'n');
  const Case cases[] = {
      {"create",
       folderOnly,
       nothing,
       {{[](const std::wstring& f) { kwtest::CreateEmptyFile(f + L"\\a.txt"); },
         {Added(L"a.txt")}}}},
      {"append",
       folderOnly,
       withFile,
       {{[](const std::wstring& f) { Append(f + L"\\a.txt", "more"); }, {Modified(L"a.txt")}}}},
      {"overwrite",
       folderOnly,
       withFile,
       {{[](const std::wstring& f) { kwtest::WriteFileBytes(f + L"\\a.txt", "xyz"); },
         {Modified(L"a.txt")}}},
       true},
      {"rename",
       folderOnly,
       withFile,
       {{[](const std::wstring& f) { Move(f + L"\\a.txt", f + L"\\b.txt"); },
         {Renamed(L"b.txt", L"a.txt")}}}},
      {"move into a subfolder, folder only",
       folderOnly,
       withFile,
       {{makeSub, {Added(L"sub")}},
        {[](const std::wstring& f) { Move(f + L"\\a.txt", f + L"\\sub\\a.txt"); },
         {Removed(L"a.txt")}}}},
      {"move into a subfolder, subtree",
       subtree,
       withFile,
       {{makeSub, {Added(L"sub")}},
        {[](const std::wstring& f) { Move(f + L"\\a.txt", f + L"\\sub\\a.txt"); },
         {Renamed(L"sub\\a.txt", L"a.txt")}}}},
      {"move out of a subfolder, folder only",
       folderOnly,
       [](const std::wstring& f) {
         kwtest::MakeFolder(f + L"\\sub");
         kwtest::CreateEmptyFile(f + L"\\sub\\a.txt");
       },
       {{[](const std::wstring& f) { Move(f + L"\\sub\\a.txt", f + L"\\a.txt"); },
         {Added(L"a.txt")}}}},
      {"move out of a subfolder, subtree",
       subtree,
       nothing,
       {{makeSub, {Added(L"sub")}},
        {[](const std::wstring& f) { kwtest::CreateEmptyFile(f + L"\\sub\\a.txt"); },
         {Added(L"sub\\a.txt")}},
        {[](const std::wstring& f) { Move(f + L"\\sub\\a.txt", f + L"\\a.txt"); },
         {Renamed(L"a.txt", L"sub\\a.txt")}}}},
      {"delete",
       folderOnly,
       withFile,
       {{[](const std::wstring& f) { DeleteFileW((f + L"\\a.txt").c_str()); },
         {Removed(L"a.txt")}}}},
      {"create and delete a subfolder",
       folderOnly,
       nothing,
       {{makeSub, {Added(L"sub")}},
        {[](const std::wstring& f) { RemoveDirectoryW((f + L"\\sub").c_str()); },
         {Removed(L"sub")}}}},
      // The file that follows shows that nothing came of the subfolder before it.
      {"create and delete a subfolder, file names only",
       {foFile},
       nothing,
       {{makeSub, {}},
        {[](const std::wstring& f) { RemoveDirectoryW((f + L"\\sub").c_str()); }, {}},
        {[](const std::wstring& f) { kwtest::CreateEmptyFile(f + L"\\a.txt"); },
         {Added(L"a.txt")}}}},
      {"a long name",
       folderOnly,
       nothing,
       {{[&](const std::wstring& f) { kwtest::CreateEmptyFile(f + L"\\" + longName); },
         {Added(longName)}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = kwtest::WatchedFolder(L"operations");
    c.setup(folder);
    TReportLog log;
    TOwned<TKwFileLog> watcher = NewWatcher(folder, c.options, log);
    watcher->SetActive(true);
    std::vector<TFileChange> expected;
    for (const TStep& step : c.steps) {
      kwtest::OnOtherThread([&] { step.Do(folder); });
      expected.insert(expected.end(), step.Reported.begin(), step.Reported.end());
      kwtest::LoopUntil([&] { return log.Count() >= expected.size(); });
    }
    std::vector<TFileChange> reported = ChangesAfter(log, expected.size());
    if (c.repeatsCountOnce)
      reported.erase(std::unique(reported.begin(), reported.end()), reported.end());
    EXPECT_EQ(reported, expected);
    for (const kwtest::TReport& r : log.Reports) {
      EXPECT_EQ(r.Sender, watcher.get());
      EXPECT_EQ(r.ThreadId, GetCurrentThreadId());
    }
  }
}

// Wine turns file names into the Unix locale's character set, so where that locale is not
// installed (the tests run with LC_ALL=en_US.UTF-8, which a machine may lack) no file name
// beyond ASCII can be made at all, and there is nothing to watch.
TEST(FileChangeTest, NamesBeyondAsciiAreReportedAsTheyAre) {
  const std::wstring folder = kwtest::WatchedFolder(L"foreign");
  const std::wstring name = L"Gr\u00f6\u00dfe-\u65e5\u672c-\u0436.txt";
  const std::wstring renamed = L"\u00e9t\u00e9-\u4e2d\u6587.txt";
  if (!vcl::THandle(CreateFileW((folder + L"\\\u00f6").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr)))
    GTEST_SKIP() << "this Wine cannot make a file name beyond ASCII (no UTF-8 Unix locale)";
  TReportLog log;
  TOwned<TKwFileLog> watcher = NewWatcher(folder, {foFile}, log);
  watcher->SetActive(true);
  kwtest::CreateEmptyFile(folder + L"\\" + name);
  ASSERT_TRUE(kwtest::LoopUntil([&] { return log.Count() == 1; }));
  Move(folder + L"\\" + name, folder + L"\\" + renamed);
  EXPECT_EQ(ChangesAfter(log, 2), (std::vector<TFileChange>{Added(name), Renamed(renamed, name)}));
}

// While the host does not let the worker hand over, more changes pile up than one answer
// holds: the system drops them, and the watcher says so once.
TEST(FileChangeTest, AnOverflowIsReportedOnceAndTheWatchGoesOn) {
  const std::wstring folder = kwtest::WatchedFolder(L"overflow");
  TReportLog log;
  TOwned<TKwFileLog> watcher = NewWatcher(folder, {foFile}, log);
  watcher->SetActive(true);
  kwtest::CreateEmptyFile(folder + L"\\first.txt");
  ASSERT_TRUE(kwtest::HandOverQueued());
  for (int i = 0; i < 3000; ++i)
    kwtest::CreateEmptyFile(folder + L"\\more-than-one-answer-holds-" + std::to_wstring(i) +
                            L".txt");
  EXPECT_EQ(ChangesAfter(log, 2), (std::vector<TFileChange>{Added(L"first.txt"), Overflow}));
  kwtest::CreateEmptyFile(folder + L"\\after.txt");
  EXPECT_EQ(ChangesAfter(log, 3),
            (std::vector<TFileChange>{Added(L"first.txt"), Overflow, Added(L"after.txt")}));
}

TEST(FileChangeTest, TenThousandFilesFromAnotherProcessAreEachReportedOnceOrAnOverflowIs) {
  constexpr unsigned Files = 10000;
  wchar_t maker[MAX_PATH] = {};
  ASSERT_TRUE(GetEnvironmentVariableW(L"KW_MAKE_FILES", maker, MAX_PATH)) << "KW_MAKE_FILES";
  const std::wstring folder = kwtest::WatchedFolder(L"flood");
  TReportLog log;
  TOwned<TKwFileLog> watcher = NewWatcher(folder, {foFile}, log);
  watcher->SetActive(true);

  kwtest::TProcess making(L"\"" + std::wstring(maker) + L"\" \"" + folder + L"\" " +
                          std::to_wstring(Files));
  ASSERT_TRUE(making.Started());
  unsigned long exitCode = 0;
  ASSERT_TRUE(kwtest::PumpUntil([&] { return making.Wait(0, exitCode); }, 120000))
      << "the files were not made within 2 minutes";
  EXPECT_EQ(exitCode, 0UL);
  // The reports settle: every name is in, or nothing more comes for half a second.
  std::size_t seen = 0;
  ULONGLONG quietSince = GetTickCount64();
  kwtest::PumpUntil(
      [&] {
        if (log.Count() != seen) {
          seen = log.Count();
          quietSince = GetTickCount64();
        }
        return seen >= Files || GetTickCount64() - quietSince > 500;
      },
      60000);

  std::set<std::wstring> names;
  std::size_t twice = 0, overflows = 0, others = 0;
  for (const TFileChange& change : ChangesOf(log)) {
    if (change.Action == faOverflow)
      ++overflows;
    else if (change.Action != faAdded || change.FileName.rfind(L"file-", 0) != 0)
      ++others;
    else if (!names.insert(change.FileName).second)
      ++twice;
  }
  std::printf("%zu of %u names reported, %zu overflows\n", names.size(), Files, overflows);
  EXPECT_EQ(twice, 0U);
  EXPECT_EQ(others, 0U);
  EXPECT_TRUE(names.size() == Files || overflows > 0)
      << names.size() << " names and no overflow report";

  const std::size_t before = log.Count();
  kwtest::CreateEmptyFile(folder + L"\\after.txt");
  ASSERT_EQ(ChangesAfter(log, before + 1).size(), before + 1);
  EXPECT_EQ(ChangesOf(log).back(), Added(L"after.txt"));
}

// Each watcher names the files relative to its own folder, and the outer one sees the inner
// folder's files only when it watches its subtree.
TEST(FileChangeTest, TwoWatchersOnNestedFoldersEachReportOnlyTheirOwnNames) {
  struct Case {
    const char* name;
    TFileNotificationOptions outerOptions;
    std::vector<TFileChange> outer;
  };
  const Case cases[] = {
      {"outer folder only", {foFile, foFolder}, {Added(L"inner"), Added(L"a.txt")}},
      {"outer subtree",
       {foFile, foFolder, foWatchSubFolders},
       {Added(L"inner"), Added(L"a.txt"), Added(L"inner\\b.txt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring outerFolder = kwtest::WatchedFolder(L"nested");
    const std::wstring innerFolder = outerFolder + L"\\inner";
    TReportLog outerLog, innerLog;
    TOwned<TKwFileLog> outer = NewWatcher(outerFolder, c.outerOptions, outerLog);
    outer->SetActive(true);
    kwtest::MakeFolder(innerFolder);
    ASSERT_TRUE(kwtest::LoopUntil([&] { return outerLog.Count() == 1; }));
    TOwned<TKwFileLog> inner = NewWatcher(innerFolder, {foFile}, innerLog);
    inner->SetActive(true);
    kwtest::CreateEmptyFile(outerFolder + L"\\a.txt");
    kwtest::CreateEmptyFile(innerFolder + L"\\b.txt");
    EXPECT_EQ(ChangesAfter(outerLog, c.outer.size()), c.outer);
    EXPECT_EQ(ChangesAfter(innerLog, 1), std::vector<TFileChange>{Added(L"b.txt")});
  }
}

TEST(FileChangeTest, FileNamesAreReadExactlyWhileOnFileChangeIsAssigned) {
  const std::wstring folder = kwtest::WatchedFolder(L"available");
  TReportLog names, kinds;
  TOwned<TKwFileLog> watcher(vcl::TComponent::New<TKwFileLog>());
  watcher->SetFolder(folder);
  watcher->SetOptions({foFile});
  BindKinds(*watcher, kinds);
  EXPECT_FALSE(watcher->FileNamesAvailable()) << "inactive";
  watcher->SetActive(true);
  EXPECT_FALSE(watcher->FileNamesAvailable()) << "no OnFileChange";

  BindNames(*watcher, names);
  EXPECT_TRUE(watcher->FileNamesAvailable());
  kwtest::CreateEmptyFile(folder + L"\\named.txt");
  EXPECT_EQ(ChangesAfter(names, 1), std::vector<TFileChange>{Added(L"named.txt")});
  EXPECT_EQ(kinds.Actions(), std::vector<int>{foFile});

  watcher->SetOnFileChange({});
  EXPECT_FALSE(watcher->FileNamesAvailable());
  kwtest::CreateEmptyFile(folder + L"\\unnamed.txt");
  ASSERT_TRUE(kwtest::LoopUntil([&] { return kinds.Count() == 2; }));
  EXPECT_EQ(ChangesAfter(names, 1).size(), 1U);

  BindNames(*watcher, names);
  watcher->SetOptions({foWatchSubFolders});
  EXPECT_FALSE(watcher->FileNamesAvailable()) << "no kind of change";
  watcher->SetOptions({foFile});
  EXPECT_TRUE(watcher->FileNamesAvailable());
  watcher->SetActive(false);
  EXPECT_FALSE(watcher->FileNamesAvailable()) << "deactivated";
}

// Some network shares refuse the read, others take it and end it with an error; no folder
// under Wine does either, so the system's call is replaced by one that does.
TEST(FileChangeTest, WhereTheSystemDoesNotReadTheFolderOnlyTheKindsOfChangeAreReported) {
  const struct {
    const char* name;
    folderwatch::TReadDirectoryChanges read;
  } cases[] = {{"the read refused", &RefuseToRead}, {"the read ended", &EndTheRead}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = kwtest::WatchedFolder(L"refused");
    TReportLog names, kinds;
    TOwned<TKwFileLog> watcher = NewWatcher(folder, {foFile}, names);
    BindKinds(*watcher, kinds);
    const folderwatch::TReadDirectoryChanges system = folderwatch::SetReadDirectoryChanges(c.read);
    vcl::TScopeExit restore([system] { folderwatch::SetReadDirectoryChanges(system); });
    watcher->SetActive(true);
    EXPECT_TRUE(watcher->Active());
    EXPECT_TRUE(kwtest::LoopUntil([&] { return !watcher->FileNamesAvailable(); }));
    kwtest::CreateEmptyFile(folder + L"\\seen-as-a-kind.txt");
    ASSERT_TRUE(kwtest::LoopUntil([&] { return kinds.Count() == 1; }));
    EXPECT_EQ(ChangesAfter(names, 0).size(), 0U);

    folderwatch::SetReadDirectoryChanges(system);
    watcher->SetOptions({foFile, foFolder});
    EXPECT_TRUE(watcher->FileNamesAvailable());
    kwtest::CreateEmptyFile(folder + L"\\named.txt");
    EXPECT_EQ(ChangesAfter(names, 1), std::vector<TFileChange>{Added(L"named.txt")});
  }
}

// Wine keeps a watched folder that is removed until the watcher's handles are closed, and
// reports the files that went, but nothing of the folder itself.
TEST(FileChangeTest, AWatchedFolderDeletedReportsItsFilesGoneAndLeavesAWatcherThatCanMoveOn) {
  const std::wstring doomed = kwtest::WatchedFolder(L"doomed-names");
  const std::wstring next = kwtest::WatchedFolder(L"next-names");
  kwtest::CreateEmptyFile(doomed + L"\\inside.txt");
  TReportLog log;
  TOwned<TKwFileLog> watcher = NewWatcher(doomed, {foFile, foFolder, foWatchSubFolders}, log);
  watcher->SetActive(true);
  kwtest::RemoveTree(doomed);
  kwtest::LoopFor(300);
  EXPECT_EQ(ChangesAfter(log, 1), std::vector<TFileChange>{Removed(L"inside.txt")});
  watcher->SetActive(false);
  EXPECT_EQ(GetFileAttributesW(doomed.c_str()), INVALID_FILE_ATTRIBUTES);
  watcher->SetFolder(next);
  watcher->SetActive(true);
  kwtest::CreateEmptyFile(next + L"\\moved-on.txt");
  EXPECT_EQ(ChangesAfter(log, 2),
            (std::vector<TFileChange>{Removed(L"inside.txt"), Added(L"moved-on.txt")}));
}
