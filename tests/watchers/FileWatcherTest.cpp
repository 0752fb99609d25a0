/*
 * Tests TKwFileLog as a folder watcher on real folders: what activation does, which kinds of
 * change it reports, and how the watch follows a new folder or new options. NewWatcher ties a
 * watcher to a TReportLog, the test changes files, and ActionsAfter waits while the reports arrive
 * on the test's own thread. The event handler holds the log by reference, so each test declares
 * the log before its watcher and thereby destroys it afterwards. Some tests prove silence with a
 * second change that must be reported.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "src/watchers/FileNotificationThread.h"
#include "src/watchers/LogFile.h"
#include "tests/support/common/ErrorMessage.h"
#include "tests/support/common/TestPaths.h"
#include "tests/watchers/WatcherTestSupport.h"

using namespace kwlog;
using kwtest::TReportLog;
using vcl::TOwned;

namespace {

// Expected both when activation fails and when an active watcher is given a folder it cannot
// watch.
const std::wstring SCouldNotAllocate = L"Could not allocate notification object";

// The watcher is returned inactive, so a test can still prepare the folder or set more properties
// before SetActive(true).
TOwned<TKwFileLog> NewWatcher(const std::wstring& Folder, TFileNotificationOptions Options,
                              TReportLog& Log) {
  TOwned<TKwFileLog> watcher(vcl::TComponent::New<TKwFileLog>());
  watcher->SetFolder(Folder);
  watcher->SetOptions(Options);
  watcher->SetOnFileNotification(TFileNotifyEvent::Bind(
      &Log,
      [&Log](vcl::TObject* Sender, TFileNotificationOption Action) { Log.Add(Sender, Action); }));
  return watcher;
}

std::vector<int> Kinds(std::initializer_list<TFileNotificationOption> Actions) {
  return std::vector<int>(Actions.begin(), Actions.end());
}

// Waits for Expected reports, then a little longer for any that should not come.
std::vector<int> ActionsAfter(TReportLog& Log, size_t Expected) {
  // The result is not checked here: if the wait runs out, the caller's comparison fails on a list
  // that is too short.
  kwtest::LoopUntil([&] { return Log.Count() >= Expected; });
  kwtest::LoopFor(100);
  return Log.Actions();
}

}  // namespace

TEST(FileWatcherTest, ANewWatcherIsInactiveWithItsDefaultsAndPublishesItsProperties) {
  TOwned<TKwFileLog> watcher(vcl::TComponent::New<TKwFileLog>());
  EXPECT_EQ(watcher->Folder(), L"");
  // Mask 3 has the two lowest bits set, so a new watcher starts with two options on.
  EXPECT_EQ(watcher->Options().ToMask(), 3U);
  EXPECT_FALSE(watcher->Active());
  EXPECT_EQ(watcher->Thread(), nullptr);

  std::vector<std::wstring> names;
  for (const vcl::TPropInfo* p : vcl::ClassOf<TKwFileLog>()->Properties()) names.push_back(p->Name);
  // Comparing vectors checks the order of the published properties as well as their names.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Active", L"LogFile", L"SendTo", L"Formatting",
                                              L"MaxLogSize", L"MaxLogFiles", L"KeepLogOpen",
                                              L"Folder", L"Options", L"OnFileNotification",
                                              L"OnFileChange"}));
  EXPECT_TRUE(vcl::IsStoredProp(watcher.get(), vcl::FindPropInfo(watcher.get(), L"Options")));
}

TEST(FileWatcherTest, AFolderThatCannotBeWatchedFailsActivationAndLeavesNoWorker) {
  const std::wstring scratch = kwtest::WatchedFolder(L"unwatchable");
  kwtest::CreateEmptyFile(scratch + L"\\plain.txt");
  // Three ways to fail: no folder at all, a path that does not exist, and a path that names a
  // file.
  const std::wstring folders[] = {L"", scratch + L"\\missing", scratch + L"\\plain.txt"};
  for (const std::wstring& folder : folders) {
    SCOPED_TRACE(folder);
    TReportLog log;
    TOwned<TKwFileLog> watcher = NewWatcher(folder, {foFile, foFolder}, log);
    EXPECT_EQ(kwtest::MessageOf<EFileNotificationError>([&] { watcher->SetActive(true); }),
              SCouldNotAllocate);
    // The exception does not undo the property: the watcher stays Active without a worker, and
    // SetActive(false) is needed to clear that state.
    EXPECT_TRUE(watcher->Active());
    EXPECT_EQ(watcher->Thread(), nullptr);
    watcher->SetActive(false);
    EXPECT_FALSE(watcher->Active());
  }
}

TEST(FileWatcherTest, OptionsWithoutAChangeKindWatchNothing) {
  const std::wstring folder = kwtest::WatchedFolder(L"nokind");
  // Watching subfolders only says where to look, not what for, so on its own it counts as no kind
  // of change.
  const TFileNotificationOptions cases[] = {{}, {foWatchSubFolders}};
  for (TFileNotificationOptions options : cases) {
    SCOPED_TRACE(options.ToMask());
    TReportLog idleLog, sentinelLog;
    TOwned<TKwFileLog> idle = NewWatcher(folder, options, idleLog);
    // Watches the same folder for files. Its report shows that the change was noticed, so the idle
    // watcher's silence means something.
    TOwned<TKwFileLog> sentinel = NewWatcher(folder, {foFile}, sentinelLog);
    idle->SetActive(true);
    sentinel->SetActive(true);
    ASSERT_NE(idle->Thread(), nullptr);
    // The worker thread runs even though it has no change handle to wait on.
    EXPECT_EQ(idle->Thread()->HandleCount(), 0);
    // Both cases share one folder, so the mask in the name makes each create a new file rather
    // than meet the one already there.
    kwtest::CreateEmptyFile(folder + L"\\file-" + std::to_wstring(options.ToMask()));
    EXPECT_EQ(ActionsAfter(sentinelLog, 1), Kinds({foFile}));
    EXPECT_EQ(idleLog.Count(), 0U);
  }
}

TEST(FileWatcherTest, EachMatchingKindOfChangeIsReportedOnceOnTheMainThread) {
  // Each case lists the whole expected sequence. A rename counts as one foFile report, a new
  // folder raises foFolder but not foFile although both are watched, and a write that changes size
  // and time gives one report for each.
  struct Case {
    const char* name;
    TFileNotificationOptions options;
    std::function<void(const std::wstring&)> change;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"file created",
       {foFile},
       [](const std::wstring& f) { kwtest::CreateEmptyFile(f + L"\\new.txt"); },
       Kinds({foFile})},
      {"file renamed",
       {foFile},
       [](const std::wstring& f) {
         MoveFileW((f + L"\\existing.txt").c_str(), (f + L"\\renamed.txt").c_str());
       },
       Kinds({foFile})},
      {"folder created",
       {foFile, foFolder},
       [](const std::wstring& f) { kwtest::MakeFolder(f + L"\\sub"); },
       Kinds({foFolder})},
      {"attribute set",
       {foAttributes},
       [](const std::wstring& f) {
         SetFileAttributesW((f + L"\\existing.txt").c_str(), FILE_ATTRIBUTE_READONLY);
       },
       Kinds({foAttributes})},
      {"file written",
       {foSize, foTime},
       [](const std::wstring& f) { kwtest::WriteFileBytes(f + L"\\existing.txt", "grown"); },
       Kinds({foSize, foTime})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = kwtest::WatchedFolder(L"kinds");
    // Made before activation, so its creation is not among the reports.
    kwtest::CreateEmptyFile(folder + L"\\existing.txt");
    // Kept in a scratch directory of its own. The check at the end of the loop shows that
    // reporting a change does not create the log file.
    const std::wstring logFile = kwtest::ScratchDir(L"kinds-log") + L"watcher.log";
    TReportLog log;
    TOwned<TKwFileLog> watcher = NewWatcher(folder, c.options, log);
    watcher->SetLogFile(logFile);
    watcher->SetActive(true);
    // The change is made on another thread, while the reports must still carry this thread's id.
    kwtest::OnOtherThread([&] { c.change(folder); });
    EXPECT_EQ(ActionsAfter(log, c.expected.size()), c.expected);
    for (const kwtest::TReport& r : log.Reports) {
      EXPECT_EQ(r.Sender, watcher.get());
      EXPECT_EQ(r.ThreadId, GetCurrentThreadId());
    }
    EXPECT_EQ(GetFileAttributesW(logFile.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// Wine watches only the subfolders made after the watch began, so each case makes its own.
TEST(FileWatcherTest, ChangesInsideSubfoldersAreReportedOnlyWithWatchSubFolders) {
  struct Case {
    const char* name;
    TFileNotificationOptions options;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // The second folder is the sentinel: a report of the file would come before it.
      {"folder only", {foFile, foFolder}, Kinds({foFolder, foFolder})},
      {"subtree", {foFile, foFolder, foWatchSubFolders}, Kinds({foFolder, foFile, foFolder})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = kwtest::WatchedFolder(L"scope");
    TReportLog log;
    TOwned<TKwFileLog> watcher = NewWatcher(folder, c.options, log);
    watcher->SetActive(true);
    kwtest::MakeFolder(folder + L"\\sub");
    // The subfolder's report has to be in before the file is made, because Wine covers a subfolder
    // only once it has seen it appear.
    ASSERT_TRUE(kwtest::LoopUntil([&] { return log.Count() == 1; }));
    kwtest::CreateEmptyFile(folder + L"\\sub\\deep.txt");
    // Waits for everything but the sentinel's report. For "subtree" that is 3 - 1 = 2 reports,
    // folder and file; for "folder only" it is 2 - 1 = 1, which is already there, so the wait ends
    // at once.
    kwtest::LoopUntil([&] { return log.Count() == c.expected.size() - 1; });
    // Wine drops what happens before a handle is re-armed after its report.
    kwtest::LoopFor(50);
    kwtest::MakeFolder(folder + L"\\direct");
    EXPECT_EQ(ActionsAfter(log, c.expected.size()), c.expected);
  }
}

TEST(FileWatcherTest, AnEqualFolderChangesNothingAndAnotherCaseRebuildsTheHandles) {
  struct Case {
    const char* name;
    bool otherCase;
    // How many reports of first.txt survive SetFolder: the same text leaves the waiting one in
    // place, while another letter case loses it.
    size_t pendingReports;
  };
  const Case cases[] = {{"same text", false, 1}, {"other letter case", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = kwtest::WatchedFolder(L"case");
    TReportLog log;
    TOwned<TKwFileLog> watcher = NewWatcher(folder, {foFile}, log);
    watcher->SetActive(true);
    kwtest::OnOtherThread([&] { kwtest::CreateEmptyFile(folder + L"\\first.txt"); });
    // Nothing may process this thread's pending reports between here and SetFolder, or first.txt
    // would be delivered before the reset under test.
    ASSERT_TRUE(kwtest::HandOverQueued());
    std::wstring again = folder;
    if (c.otherCase) CharUpperW(again.data());
    // A rebuilt set drops the change that its predecessor saw.
    watcher->SetFolder(again);
    // The new spelling is stored even though it names the same folder.
    EXPECT_EQ(watcher->Folder(), again);
    EXPECT_EQ(ActionsAfter(log, c.pendingReports).size(), c.pendingReports);
    kwtest::CreateEmptyFile(folder + L"\\second.txt");
    // The second file shows that the watch works in both cases, giving 1 + 1 = 2 reports for the
    // same text and 0 + 1 = 1 for the other case.
    EXPECT_EQ(ActionsAfter(log, c.pendingReports + 1).size(), c.pendingReports + 1);
  }
}

TEST(FileWatcherTest, ChangingTheFolderWhileActiveMovesTheWatchAndSurvivesAMissingFolder) {
  const std::wstring first = kwtest::WatchedFolder(L"move-a");
  const std::wstring second = kwtest::WatchedFolder(L"move-b");
  TReportLog log;
  TOwned<TKwFileLog> watcher = NewWatcher(first, {foFile, foFolder}, log);
  watcher->SetActive(true);
  // Kept to check below that a change of folder reuses the worker instead of starting another.
  folderwatch::TNotificationThread* worker = watcher->Thread();

  watcher->SetFolder(second);
  // The old folder gets a file and the new one a folder, so the kind of the single report tells
  // which of them is being watched.
  kwtest::CreateEmptyFile(first + L"\\old.txt");
  kwtest::MakeFolder(second + L"\\new");
  EXPECT_EQ(ActionsAfter(log, 1), Kinds({foFolder}));

  const std::wstring missing = second + L"\\missing";
  EXPECT_EQ(kwtest::MessageOf<EFileNotificationError>([&] { watcher->SetFolder(missing); }),
            SCouldNotAllocate);
  // A failed SetFolder still keeps the new value and leaves the watcher active. Its worker lives
  // on without handles, ready for the next folder.
  EXPECT_EQ(watcher->Folder(), missing);
  EXPECT_TRUE(watcher->Active());
  EXPECT_EQ(watcher->Thread(), worker);
  EXPECT_EQ(worker->HandleCount(), 0);

  watcher->SetFolder(first);
  // One handle for each kind of change: foFile and foFolder make two, and foFile alone makes one.
  EXPECT_EQ(worker->HandleCount(), 2);
  watcher->SetOptions({foFile});
  EXPECT_EQ(worker->HandleCount(), 1);
  kwtest::CreateEmptyFile(first + L"\\back.txt");
  // The log is cumulative, so the foFolder report from the first move still comes first.
  EXPECT_EQ(ActionsAfter(log, 2), Kinds({foFolder, foFile}));
}

TEST(FileWatcherTest, AWatchedFolderDeletedLeavesAWatcherThatCanMoveOn) {
  const std::wstring doomed = kwtest::WatchedFolder(L"doomed");
  const std::wstring next = kwtest::WatchedFolder(L"next");
  kwtest::CreateEmptyFile(doomed + L"\\inside.txt");
  TReportLog log;
  TOwned<TKwFileLog> watcher = NewWatcher(doomed, {foFile, foFolder, foWatchSubFolders}, log);
  watcher->SetActive(true);
  // The folder goes once the watcher's handles are closed, as on Windows.
  kwtest::RemoveTree(doomed);
  kwtest::LoopFor(300);
  // The number of reports a deletion causes is left open. The test only requires that it stops
  // growing, and counts on from there.
  const size_t afterDelete = log.Count();
  kwtest::LoopFor(300);
  EXPECT_EQ(log.Count(), afterDelete) << "the deleted folder keeps reporting";
  watcher->SetActive(false);
  // Deactivation closes the last handles, after which the folder must really be gone.
  EXPECT_EQ(GetFileAttributesW(doomed.c_str()), INVALID_FILE_ATTRIBUTES);
  watcher->SetFolder(next);
  watcher->SetActive(true);
  kwtest::CreateEmptyFile(next + L"\\moved-on.txt");
  EXPECT_EQ(ActionsAfter(log, afterDelete + 1).size(), afterDelete + 1);
  EXPECT_EQ(log.Actions().back(), foFile);
}

// With the file names read as well, so that each set has its change records too.
TEST(FileWatcherTest, ManyResetsUnderChangesLeaveNoHandleOrThreadBehind) {
  const std::wstring folderA = kwtest::WatchedFolder(L"stress-a");
  const std::wstring folderB = kwtest::WatchedFolder(L"stress-b");
  TReportLog log, names;
  TOwned<TKwFileLog> watcher = NewWatcher(folderA, {foFile, foSize, foTime}, log);
  watcher->SetOnFileChange(TFileChangeEvent::Bind(
      &names, [&names](vcl::TObject* Sender, TKwFileAction Action, const vcl::String& Name,
                       const vcl::String& Old) { names.Add(Sender, Action, Name, Old); }));
  // One round of starting and stopping before the count, so that whatever the process sets up on
  // first use is part of the baseline and not taken for a leak.
  watcher->SetActive(true);
  watcher->SetActive(false);
  const kwtest::TProcessCounts before = kwtest::ProcessCounts();
  ASSERT_GT(before.Handles, 0U);

  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (unsigned n = 0; writing; ++n) {
      // Odd n goes to folderA and even n to folderB, with eight names reused: n = 11 writes 11
      // bytes to churn-3 in folderA.
      const std::wstring path = (n % 2 ? folderA : folderB) + L"\\churn-" + std::to_wstring(n % 8);
      kwtest::WriteFileBytes(path, std::string(n % 64, 'x'));
      DeleteFileW(path.c_str());
    }
  });
  watcher->SetActive(true);
  for (int i = 0; i < 1000; ++i) {
    // The first pass moves from folderA to folderB and each later one moves back again, so no call
    // is skipped as an equal folder.
    watcher->SetFolder(i % 2 ? folderA : folderB);
    // Pending hand-overs run only on every tenth pass, so in between the sets are replaced while
    // reports may still be waiting.
    if (i % 10 == 0) vcl::CheckSynchronize(0);
  }
  // Not an ASSERT, which would return from the test with the writer still joinable, and destroying
  // a joinable std::thread ends the process.
  EXPECT_TRUE(kwtest::LoopUntil([&] { return log.Count() > 0 && names.Count() > 0; }));
  watcher->SetActive(false);
  // Counted while the writer is still busy, so the checks below show that an inactive watcher
  // delivers nothing more, not even reports queued earlier.
  const size_t reported = log.Count(), named = names.Count();
  writing = false;
  writer.join();
  kwtest::LoopFor(100);
  EXPECT_EQ(log.Count(), reported);
  EXPECT_EQ(names.Count(), named);
  // The writer has been joined by now, so its thread no longer counts. The watcher still exists
  // but is inactive, just as when the baseline was taken.
  EXPECT_TRUE(kwtest::CountsReturnTo(before));
}
