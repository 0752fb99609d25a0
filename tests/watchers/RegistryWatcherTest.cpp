#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/Registry.h"
#include "platform/filer/FormFile.h"
#include "src/watchers/LogRegistry.h"
#include "src/watchers/RegistryNotificationThread.h"
#include "tests/support/common/TestPaths.h"
#include "tests/watchers/WatcherTestSupport.h"

using namespace kwlog;
using kwtest::TReportLog;
using vcl::TOwned;

namespace {

void SetValue(const std::wstring& Key, const std::wstring& Name, const std::wstring& Value) {
  vcl::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(L"\\" + Key, true));
  reg.WriteString(Name, Value);
}

void AddKey(const std::wstring& Key) {
  vcl::TRegistry reg;
  ASSERT_TRUE(reg.CreateKey(L"\\" + Key));
}

void RemoveKey(const std::wstring& Key) {
  vcl::TRegistry reg;
  ASSERT_TRUE(reg.DeleteKey(L"\\" + Key));
}

// Keys of its own under HKEY_CURRENT_USER, removed with everything below them at the end.
class RegistryWatcherTest : public ::testing::Test {
 protected:
  void TearDown() override {
    vcl::TRegistry reg;
    for (const std::wstring& key : FKeys) reg.DeleteKey(L"\\" + key);
  }
  std::wstring NewKey() {
    std::wstring key = L"Software\\KwLogTests\\watchers-" + std::to_wstring(GetCurrentProcessId()) +
                       L"-" + std::to_wstring(++FCounter);
    AddKey(key);
    FKeys.push_back(key);
    return key;
  }
  static TOwned<TKwRegistryLog> NewWatcher(const std::wstring& Key,
                                           TRegistryNotificationOptions Options, TReportLog& Log) {
    TOwned<TKwRegistryLog> watcher(vcl::TComponent::New<TKwRegistryLog>());
    watcher->SetRootKey(HKEY_CURRENT_USER);
    watcher->SetKey(Key);
    watcher->SetOptions(Options);
    watcher->SetOnRegistryNotification(
        vcl::TNotifyEvent::Bind(&Log, [&Log](vcl::TObject* Sender) { Log.Add(Sender, -1); }));
    return watcher;
  }
  // Activates and returns once the worker watches, so that every later change counts.
  static void Start(TKwRegistryLog& Watcher) {
    Watcher.SetActive(true);
    ASSERT_TRUE(kwtest::LoopUntil([&] { return Watcher.Thread()->Watching(); }));
  }
  // Waits for Expected reports, then a little longer for any that should not come.
  static size_t CountAfter(TReportLog& Log, size_t Expected) {
    kwtest::LoopUntil([&] { return Log.Count() >= Expected; });
    kwtest::LoopFor(150);
    return Log.Count();
  }

 private:
  std::vector<std::wstring> FKeys;
  static inline int FCounter = 0;
};

}  // namespace

TEST_F(RegistryWatcherTest, ANewWatcherIsInactiveWithItsDefaultsAndStoresItsRootKeyAsANumber) {
  TOwned<TKwRegistryLog> watcher(vcl::TComponent::New<TKwRegistryLog>());
  EXPECT_EQ(watcher->RootKey(), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(watcher->Key(), L"Software\\Tarnwick");
  EXPECT_EQ(watcher->Options().ToMask(), 3U);
  EXPECT_FALSE(watcher->Active());
  EXPECT_EQ(watcher->Thread(), nullptr);

  std::vector<std::wstring> names;
  for (const vcl::TPropInfo* p : vcl::ClassOf<TKwRegistryLog>()->Properties())
    names.push_back(p->Name);
  EXPECT_EQ(names,
            (std::vector<std::wstring>{L"Active", L"LogFile", L"SendTo", L"Formatting",
                                       L"MaxLogSize", L"MaxLogFiles", L"KeepLogOpen", L"RootKey",
                                       L"Key", L"Options", L"OnRegistryNotification"}));
  const vcl::TPropInfo& rootKey = vcl::FindPropInfo(watcher.get(), L"RootKey");
  EXPECT_EQ(vcl::GetOrdProp(watcher.get(), L"RootKey"), -2147483646);
  EXPECT_FALSE(vcl::IsStoredProp(watcher.get(), rootKey));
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
  EXPECT_TRUE(watcher->Active());
  ASSERT_NE(watcher->Thread(), nullptr);
  ASSERT_TRUE(kwtest::LoopUntil([&] { return watcher->Thread()->Finished(); }));
  const vcl::Exception* error = watcher->Thread()->FatalException();
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->ClassName(), L"ERegistryNotificationError");
  EXPECT_EQ(error->Message(), L"Unable to open registry key" + missing);
  AddKey(missing);
  SetValue(missing, L"Value", L"x");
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
  auto setValue = [](const std::wstring& k) { SetValue(k, L"Value", L"changed"); };
  auto addKey = [](const std::wstring& k) { AddKey(k + L"\\New"); };
  auto setChildValue = [](const std::wstring& k) { SetValue(k + L"\\Child", L"Value", L"x"); };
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
    AddKey(key + L"\\Child");
    const std::wstring logFile = kwtest::ScratchDir(L"regkinds-log") + L"watcher.log";
    TReportLog log;
    TOwned<TKwRegistryLog> watcher = NewWatcher(key, c.options, log);
    watcher->SetLogFile(logFile);
    Start(*watcher);
    kwtest::OnOtherThread([&] { c.change(key); });
    EXPECT_EQ(CountAfter(log, c.expected), c.expected);
    if (c.expected == 0) {
      // The watch is alive all the same: a value set on the key itself is reported.
      setValue(key);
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
  watcher->SetKey(second);
  SetValue(second, L"Value", L"ignored");
  EXPECT_EQ(CountAfter(log, 0), 0U);
  SetValue(first, L"Value", L"watched");
  EXPECT_EQ(CountAfter(log, 1), 1U);

  watcher->SetActive(false);
  Start(*watcher);
  SetValue(first, L"Value", L"no longer watched");
  SetValue(second, L"Value", L"now watched");
  EXPECT_EQ(CountAfter(log, 2), 2U);
}

TEST_F(RegistryWatcherTest, WithoutACallbackChangesAreConsumedAndTheWatchGoesOn) {
  const std::wstring key = NewKey();
  TReportLog log;
  TOwned<TKwRegistryLog> watcher = NewWatcher(key, {roLastSet}, log);
  vcl::TNotifyEvent callback = watcher->OnRegistryNotification();
  watcher->SetOnRegistryNotification(vcl::TNotifyEvent());
  Start(*watcher);
  kwtest::OnOtherThread([&] { SetValue(key, L"Value", L"unseen"); });
  ASSERT_TRUE(kwtest::HandOverQueued());
  kwtest::LoopFor(150);
  watcher->SetOnRegistryNotification(callback);
  SetValue(key, L"Value", L"seen");
  EXPECT_EQ(CountAfter(log, 1), 1U);
}

TEST_F(RegistryWatcherTest, StoppingReturnsAfterTheWorkerEndedAndReportsNothing) {
  struct Case {
    const char* name;
    TRegistryNotificationOptions options;
    bool changePending;
    std::function<void(TOwned<TKwRegistryLog>&)> stop;
  };
  auto deactivate = [](TOwned<TKwRegistryLog>& w) { w->SetActive(false); };
  const Case cases[] = {
      {"deactivated with a report pending", {roLastSet}, true, deactivate},
      {"destroyed with a report pending",
       {roLastSet},
       true,
       [](TOwned<TKwRegistryLog>& w) { w.reset(); }},
      {"deactivated after the system refused the watch", {}, false, deactivate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring key = NewKey();
    TReportLog log;
    TOwned<TKwRegistryLog> watcher = NewWatcher(key, c.options, log);
    Start(*watcher);
    void* worker = kwtest::ThreadHandleOf(watcher->Thread());
    if (c.changePending) {
      kwtest::OnOtherThread([&] { SetValue(key, L"Value", L"late"); });
      ASSERT_TRUE(kwtest::HandOverQueued());
    }
    c.stop(watcher);
    EXPECT_TRUE(kwtest::EndedAndClose(worker));
    kwtest::LoopFor(100);
    EXPECT_EQ(log.Count(), 0U);
  }
}

TEST_F(RegistryWatcherTest, TheCallbackMayStopItsOwnWatcher) {
  const std::wstring key = NewKey();
  const kwtest::TProcessCounts before = kwtest::ProcessCounts();
  TReportLog log;
  TKwRegistryLog* watcher = NewWatcher(key, {roLastSet}, log).release();
  watcher->SetOnRegistryNotification(vcl::TNotifyEvent::Bind(&log, [&](vcl::TObject* Sender) {
    log.Add(Sender, -1);
    watcher->Free();
  }));
  Start(*watcher);
  SetValue(key, L"Value", L"stop");
  EXPECT_TRUE(kwtest::LoopUntil([&] { return log.Count() == 1; }));
  EXPECT_TRUE(kwtest::CountsReturnTo(before));
}

TEST_F(RegistryWatcherTest, TwoWatchersOnTwoKeysEachReportOnlyTheirOwn) {
  const std::wstring keyA = NewKey();
  const std::wstring keyB = NewKey();
  TReportLog logA, logB;
  TOwned<TKwRegistryLog> a = NewWatcher(keyA, {roLastSet}, logA);
  TOwned<TKwRegistryLog> b = NewWatcher(keyB, {roLastSet}, logB);
  Start(*a);
  Start(*b);
  SetValue(keyA, L"Value", L"a");
  EXPECT_EQ(CountAfter(logA, 1), 1U);
  EXPECT_EQ(logB.Count(), 0U);
  SetValue(keyB, L"Value", L"b");
  EXPECT_EQ(CountAfter(logB, 1), 1U);
  EXPECT_EQ(logA.Count(), 1U);
  EXPECT_EQ(logA.Reports[0].Sender, a.get());
  EXPECT_EQ(logB.Reports[0].Sender, b.get());
}

TEST_F(RegistryWatcherTest, AWatchedKeyDeletedLeavesAWatcherThatCanMoveOn) {
  const std::wstring doomed = NewKey();
  const std::wstring next = NewKey();
  TReportLog log;
  TOwned<TKwRegistryLog> watcher = NewWatcher(doomed, {roName, roLastSet}, log);
  Start(*watcher);
  kwtest::OnOtherThread([&] { RemoveKey(doomed); });
  kwtest::LoopFor(300);
  const size_t afterDelete = log.Count();
  EXPECT_LE(afterDelete, 1U);
  kwtest::LoopFor(200);
  EXPECT_EQ(log.Count(), afterDelete);
  watcher->SetActive(false);
  watcher->SetKey(next);
  Start(*watcher);
  SetValue(next, L"Value", L"moved on");
  EXPECT_EQ(CountAfter(log, afterDelete + 1), afterDelete + 1);
}

TEST_F(RegistryWatcherTest, ManyStartsAndStopsUnderChangesLeaveNoHandleOrThreadBehind) {
  const std::wstring key = NewKey();
  TReportLog log;
  TOwned<TKwRegistryLog> watcher = NewWatcher(key, {roLastSet}, log);
  Start(*watcher);
  watcher->SetActive(false);
  const kwtest::TProcessCounts before = kwtest::ProcessCounts();
  ASSERT_GT(before.Handles, 0U);

  std::atomic<bool> writing{true};
  std::thread writer([&] {
    vcl::TRegistry reg;
    reg.OpenKey(L"\\" + key, false);
    for (int n = 0; writing; ++n) reg.WriteInteger(L"Counter", n);
  });
  for (int i = 0; i < 1000; ++i) {
    watcher->SetActive(true);
    if (i % 10 == 0) vcl::CheckSynchronize(0);
    watcher->SetActive(false);
  }
  Start(*watcher);
  EXPECT_TRUE(kwtest::LoopUntil([&] { return log.Count() > 0; }));
  watcher->SetActive(false);
  const size_t reported = log.Count();
  writing = false;
  writer.join();
  kwtest::LoopFor(100);
  EXPECT_EQ(log.Count(), reported);
  EXPECT_TRUE(kwtest::CountsReturnTo(before));
}

TEST_F(RegistryWatcherTest, AFormThatStoresAnActiveWatcherActivatesItAfterItsKeyIsRead) {
  const std::wstring key = NewKey();
  TReportLog log;
  std::string stored;
  {
    TOwned<TKwRegistryLog> original = NewWatcher(key, {roLastSet}, log);
    original->SetActive(true);
    stored = vcl::ComponentToText(original.get());
  }
  TOwned<vcl::TComponent> loaded(vcl::ReadComponent(stored, nullptr));
  auto* watcher = dynamic_cast<TKwRegistryLog*>(loaded.get());
  ASSERT_NE(watcher, nullptr);
  EXPECT_TRUE(watcher->Active());
  EXPECT_EQ(watcher->RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(watcher->Key(), key);
  ASSERT_NE(watcher->Thread(), nullptr);
  ASSERT_TRUE(kwtest::LoopUntil([&] { return watcher->Thread()->Watching(); }));
  watcher->SetOnRegistryNotification(
      vcl::TNotifyEvent::Bind(&log, [&log](vcl::TObject* Sender) { log.Add(Sender, -1); }));
  SetValue(key, L"Value", L"after load");
  EXPECT_EQ(CountAfter(log, 1), 1U);
}
