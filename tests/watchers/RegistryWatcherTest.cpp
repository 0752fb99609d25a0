/*
 * Makes real registry changes under scratch keys and checks which of them reach the callback of a
 * watcher, how often and on which thread. A test builds a watcher with NewWatcher, whose callback
 * adds to a TReportLog, activates it through Start, changes a key, and lets CountAfter run the
 * main loop until reports arrive. Watching is the work of a thread reached through Thread(), so a
 * change made before that thread watches may go unseen. The key is taken up at activation, so
 * moving to another one means deactivating and starting again. Counts in a log add up over a test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "src/watchers/LogRegistry.h"
#include "src/watchers/RegistryNotificationThread.h"
#include "tests/support/common/TestPaths.h"
#include "tests/watchers/WatcherTestSupport.h"

using namespace kwlog;
using kwtest::TReportLog;
using vcl::TOwned;

namespace {

using kwtest::AddRegistryKey;
using kwtest::SetRegistryValue;

// Keys of its own under HKEY_CURRENT_USER, removed with everything below them at the end.
class RegistryWatcherTest : public ::testing::Test {
 protected:
  std::wstring NewKey() { return FKeys.New(); }
  static TOwned<TKwRegistryLog> NewWatcher(const std::wstring& Key,
                                           TRegistryNotificationOptions Options, TReportLog& Log) {
    TOwned<TKwRegistryLog> watcher(vcl::TComponent::New<TKwRegistryLog>());
    watcher->SetRootKey(HKEY_CURRENT_USER);
    watcher->SetKey(Key);
    watcher->SetOptions(Options);
    // Log is captured by reference, so a test declares its log before the watcher: locals are
    // destroyed in reverse order and the watcher goes first. The event carries no kind of change,
    // so -1 fills the action's place in the report.
    watcher->SetOnRegistryNotification(
        vcl::TNotifyEvent::Bind(&Log, [&Log](vcl::TObject* Sender) { Log.Add(Sender, -1); }));
    return watcher;
  }
  // Activates and returns once the worker watches, so that every later change counts.
  static void Start(TKwRegistryLog& Watcher) {
    Watcher.SetActive(true);
    // An ASSERT leaves just the function it stands in, here Start; the test body goes on after a
    // failure.
    ASSERT_TRUE(kwtest::LoopUntil([&] { return Watcher.Thread()->Watching(); }));
  }
  // Waits for Expected reports, then a little longer for any that should not come.
  static size_t CountAfter(TReportLog& Log, size_t Expected) {
    // The result is ignored because a timeout shows up as a count that is too small. With Expected
    // 0 the condition holds at once, and LoopFor alone gives an unwanted report its chance to
    // arrive.
    kwtest::LoopUntil([&] { return Log.Count() >= Expected; });
    kwtest::LoopFor(150);
    return Log.Count();
  }

 private:
  // A fixture member outlives the locals of the test body, so the watchers are gone before their
  // keys are removed.
  kwtest::TScratchKeys FKeys;
};

}  // namespace

TEST_F(RegistryWatcherTest, ANewWatcherIsInactiveWithItsDefaultsAndStoresItsRootKeyAsANumber) {
  TOwned<TKwRegistryLog> watcher(vcl::TComponent::New<TKwRegistryLog>());
  EXPECT_EQ(watcher->RootKey(), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(watcher->Key(), L"Software\\Tarnwick");
  // 3 is binary 11, so the two lowest options are on by default.
  EXPECT_EQ(watcher->Options().ToMask(), 3U);
  EXPECT_FALSE(watcher->Active());
  EXPECT_EQ(watcher->Thread(), nullptr);

  std::vector<std::wstring> names;
  for (const vcl::TPropInfo* p : vcl::ClassOf<TKwRegistryLog>()->Properties())
    names.push_back(p->Name);
  // The comparison includes the order, so adding, renaming or moving a published property fails
  // here.
  EXPECT_EQ(names,
            (std::vector<std::wstring>{L"Active", L"LogFile", L"SendTo", L"Formatting",
                                       L"MaxLogSize", L"MaxLogFiles", L"KeepLogOpen", L"RootKey",
                                       L"Key", L"Options", L"OnRegistryNotification"}));
  const vcl::TPropInfo& rootKey = vcl::FindPropInfo(watcher.get(), L"RootKey");
  // HKEY_LOCAL_MACHINE is 0x80000002, which read as a signed 32-bit number is -2147483646.
  // HKEY_CURRENT_USER, 0x80000001, is -2147483647 in the same way.
  EXPECT_EQ(vcl::GetOrdProp(watcher.get(), L"RootKey"), -2147483646);
  EXPECT_FALSE(vcl::IsStoredProp(watcher.get(), rootKey));
  // Options counts as stored even at its default, unlike RootKey, which is stored once it differs
  // from its default.
  EXPECT_TRUE(vcl::IsStoredProp(watcher.get(), vcl::FindPropInfo(watcher.get(), L"Options")));
  vcl::SetOrdProp(watcher.get(), L"RootKey", -2147483647);
  EXPECT_EQ(watcher->RootKey(), HKEY_CURRENT_USER);
  EXPECT_TRUE(vcl::IsStoredProp(watcher.get(), rootKey));
}

TEST_F(RegistryWatcherTest, AKeyThatCannotBeOpenedEndsTheWorkerWithItsErrorAndReportsNothing) {
  const std::wstring missing = NewKey() + L"\\missing";
  TReportLog log;
  TOwned<TKwRegistryLog> watcher = NewWatcher(missing, {roName, roLastSet}, log);
  watcher->SetActive(true);
  // SetActive does not throw for a bad key. The failure belongs to the worker and is read from its
  // FatalException once it has finished.
  EXPECT_TRUE(watcher->Active());
  ASSERT_NE(watcher->Thread(), nullptr);
  ASSERT_TRUE(kwtest::LoopUntil([&] { return watcher->Thread()->Finished(); }));
  const vcl::Exception* error = watcher->Thread()->FatalException();
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->ClassName(), L"ERegistryNotificationError");
  EXPECT_EQ(error->Message(), L"Unable to open registry key" + missing);
  // Making the key now shows that the ended worker does not try again.
  AddRegistryKey(missing);
  SetRegistryValue(missing, L"Value", L"x");
  kwtest::LoopFor(150);
  EXPECT_EQ(log.Count(), 0U);
  watcher->SetActive(false);
  EXPECT_EQ(watcher->Thread(), nullptr);
}

TEST_F(RegistryWatcherTest, ChangesOfTheSelectedKindsAreReportedOnceOnTheMainThread) {
  struct Case {
    const char* name;
    TRegistryNotificationOptions options;
    std::function<void(const std::wstring&)> change;
    size_t expected;
  };
  auto setValue = [](const std::wstring& k) { SetRegistryValue(k, L"Value", L"changed"); };
  auto addKey = [](const std::wstring& k) { AddRegistryKey(k + L"\\New"); };
  auto setChildValue = [](const std::wstring& k) {
    SetRegistryValue(k + L"\\Child", L"Value", L"x");
  };
  // The subtree option decides about changes inside Child: the same value gives 0 reports without
  // it and 1 with it. A new direct subkey counts as a change of the key itself, so roName reports
  // it even without the subtree.
  const Case cases[] = {
      {"value set, values", {roLastSet}, setValue, 1},
      {"subkey added, values", {roLastSet}, addKey, 0},
      {"value set in a subkey, values", {roLastSet}, setChildValue, 0},
      {"value set in a subkey, values and subtree",
       {roLastSet, roWatchSubFolders},
       setChildValue,
       1},
      {"subkey added, names", {roName}, addKey, 1},
      {"subkey added, names and subtree", {roName, roWatchSubFolders}, addKey, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring key = NewKey();
    // Child is made before the watch starts, so its creation cannot be reported and setChildValue
    // does no more than set a value.
    AddRegistryKey(key + L"\\Child");
    const std::wstring logFile = kwtest::ScratchDir(L"regkinds-log") + L"watcher.log";
    TReportLog log;
    TOwned<TKwRegistryLog> watcher = NewWatcher(key, c.options, log);
    watcher->SetLogFile(logFile);
    Start(*watcher);
    // The change comes from a third thread, so the ThreadId check below tells the main thread
    // apart from both the worker and the changer.
    kwtest::OnOtherThread([&] { c.change(key); });
    EXPECT_EQ(CountAfter(log, c.expected), c.expected);
    if (c.expected == 0) {
      // The watch is alive all the same: a value set on the key itself is reported.
      setValue(key);
      // The total must be 1: a late report of the unselected change would make it 2.
      EXPECT_EQ(CountAfter(log, 1), 1U);
    }
    for (const kwtest::TReport& r : log.Reports) {
      EXPECT_EQ(r.Sender, watcher.get());
      EXPECT_EQ(r.ThreadId, GetCurrentThreadId());
    }
    EXPECT_EQ(GetFileAttributesW(logFile.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

TEST_F(RegistryWatcherTest, ANewKeyTakesEffectAtTheNextActivation) {
  const std::wstring first = NewKey();
  const std::wstring second = NewKey();
  TReportLog log;
  TOwned<TKwRegistryLog> watcher = NewWatcher(first, {roLastSet}, log);
  Start(*watcher);
  // The running worker stays on the first key, although the property already holds the second.
  watcher->SetKey(second);
  SetRegistryValue(second, L"Value", L"ignored");
  EXPECT_EQ(CountAfter(log, 0), 0U);
  SetRegistryValue(first, L"Value", L"watched");
  EXPECT_EQ(CountAfter(log, 1), 1U);

  watcher->SetActive(false);
  Start(*watcher);
  SetRegistryValue(first, L"Value", L"no longer watched");
  SetRegistryValue(second, L"Value", L"now watched");
  // One report is left from the first activation and one comes from second, which makes 2. A
  // worker still on first would add a third.
  EXPECT_EQ(CountAfter(log, 2), 2U);
}

// Wine 8 signals nothing when the watched key itself is deleted, and a key made again under
// that name is another key to the worker's open handle: neither is reported. The watch was
// live up to the deletion (its first change is reported), and moving on works as ever.
TEST_F(RegistryWatcherTest, AWatchedKeyDeletedLeavesAWatcherThatCanMoveOn) {
  const std::wstring doomed = NewKey();
  const std::wstring next = NewKey();
  TReportLog log;
  TOwned<TKwRegistryLog> watcher = NewWatcher(doomed, {roName, roLastSet}, log);
  Start(*watcher);
  SetRegistryValue(doomed, L"Value", L"before");
  ASSERT_EQ(CountAfter(log, 1), 1U);
  kwtest::OnOtherThread([&] { kwtest::RemoveRegistryKey(doomed); });
  kwtest::LoopFor(300);
  EXPECT_EQ(log.Count(), 1U) << "the deletion was reported";
  SetRegistryValue(doomed, L"Value", L"made again");
  kwtest::LoopFor(300);
  EXPECT_EQ(log.Count(), 1U) << "the key made again was reported";
  watcher->SetActive(false);
  // The key is set while the watcher is inactive, so the next Start is the one that takes it up.
  watcher->SetKey(next);
  Start(*watcher);
  SetRegistryValue(next, L"Value", L"moved on");
  EXPECT_EQ(CountAfter(log, 2), 2U);
}
