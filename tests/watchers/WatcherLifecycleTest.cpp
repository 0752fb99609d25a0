// What both watchers do alike, once for each (and for the folder watcher's file names as
// well): reports on the main thread while a callback is assigned, stops that report nothing and
// leave nothing behind, a callback that stops its own watcher or fails, and a form that stores an
// active watcher.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/classes/Registry.h"
#include "platform/filer/FormFile.h"
#include "platform/forms/Application.h"
#include "platform/rtl/ScopeExit.h"
#include "src/watchers/FileNotificationThread.h"
#include "src/watchers/LogFile.h"
#include "src/watchers/LogRegistry.h"
#include "src/watchers/RegistryNotificationThread.h"
#include "tests/support/common/TestPaths.h"
#include "tests/watchers/WatcherTestSupport.h"

using namespace kwlog;
using kwtest::TReportLog;
using vcl::TOwned;

namespace {

// A folder watched for files: a change is a new file.
class TFolderWatch {
 public:
  using TWatcher = TKwFileLog;

  std::wstring NewPlace() { return kwtest::WatchedFolder(L"lifecycle"); }
  static TOwned<TKwFileLog> NewWatcher(const std::wstring& Place, TReportLog& Log) {
    TOwned<TKwFileLog> watcher(vcl::TComponent::New<TKwFileLog>());
    watcher->SetFolder(Place);
    watcher->SetOptions({foFile});
    SetCallback(*watcher, Log, [] {});
    return watcher;
  }
  /// Calls Log.Add, then Then.
  static void SetCallback(TKwFileLog& Watcher, TReportLog& Log, std::function<void()> Then) {
    // Then is captured by value because it runs long after SetCallback has returned, while Log has
    // to outlive the watcher. Log.Add comes first, so the report is recorded even when Then throws
    // or destroys the watcher.
    Watcher.SetOnFileNotification(TFileNotifyEvent::Bind(
        &Log, [&Log, Then](vcl::TObject* Sender, TFileNotificationOption Action) {
          Log.Add(Sender, Action);
          Then();
        }));
  }
  static void ClearCallback(TKwFileLog& Watcher) { Watcher.SetOnFileNotification({}); }
  /// Options with no kind of change: no handle at all.
  static void WatchNothing(TKwFileLog& Watcher) { Watcher.SetOptions({}); }
  /// Activates; the handles exist when it returns.
  static void Start(TKwFileLog& Watcher) { Watcher.SetActive(true); }
  static void ExpectWatching(TKwFileLog& Watcher, const std::wstring& Place) {
    EXPECT_EQ(Watcher.Folder(), Place);
    ASSERT_NE(Watcher.Thread(), nullptr);
    // The one option set by NewWatcher, foFile, accounts for the one handle.
    EXPECT_EQ(Watcher.Thread()->HandleCount(), 1);
  }
  /// One change, reported once.
  void Change(const std::wstring& Place) {
    // The counter gives each change a name not used before, change-1, then change-2, so it is a
    // creation and not a rewrite.
    kwtest::CreateEmptyFile(Place + L"\\change-" + std::to_wstring(++FChanges));
  }
  /// Changes made as fast as they come, from another thread, numbered by N.
  static std::function<void(unsigned)> Churn(const std::wstring& Place) {
    // Place is copied because the function runs later on another thread. Eight names are used in
    // turn with sizes from 0 to 63 bytes: N = 75 writes 11 bytes to churn-3. Deleting the file at
    // once keeps the folder small and lets the next round create the name again.
    return [Place](unsigned N) {
      const std::wstring path = Place + L"\\churn-" + std::to_wstring(N % 8);
      kwtest::WriteFileBytes(path, std::string(N % 64, 'x'));
      DeleteFileW(path.c_str());
    };
  }

 private:
  int FChanges = 0;
};

// The folder watcher's file names: a change is a new file, reported by OnFileChange.
class TFileNameWatch : public TFolderWatch {
 public:
  // Repeats the base's body on purpose. Static functions are bound at compile time, so the
  // inherited NewWatcher would call TFolderWatch::SetCallback and assign OnFileNotification
  // instead of OnFileChange.
  static TOwned<TKwFileLog> NewWatcher(const std::wstring& Place, TReportLog& Log) {
    TOwned<TKwFileLog> watcher(vcl::TComponent::New<TKwFileLog>());
    watcher->SetFolder(Place);
    watcher->SetOptions({foFile});
    SetCallback(*watcher, Log, [] {});
    return watcher;
  }
  static void SetCallback(TKwFileLog& Watcher, TReportLog& Log, std::function<void()> Then) {
    Watcher.SetOnFileChange(
        TFileChangeEvent::Bind(&Log, [&Log, Then](vcl::TObject* Sender, TKwFileAction Action,
                                                  const vcl::String& Name, const vcl::String& Old) {
          Log.Add(Sender, Action, Name, Old);
          Then();
        }));
  }
  // Hides the base's version, which would clear the other event and leave OnFileChange assigned.
  static void ClearCallback(TKwFileLog& Watcher) { Watcher.SetOnFileChange({}); }
};

// A registry key watched for values: a change is a value set.
class TRegistryWatch {
 public:
  using TWatcher = TKwRegistryLog;

  std::wstring NewPlace() { return FKeys.New(); }
  static TOwned<TKwRegistryLog> NewWatcher(const std::wstring& Place, TReportLog& Log) {
    TOwned<TKwRegistryLog> watcher(vcl::TComponent::New<TKwRegistryLog>());
    watcher->SetRootKey(HKEY_CURRENT_USER);
    watcher->SetKey(Place);
    watcher->SetOptions({roLastSet});
    SetCallback(*watcher, Log, [] {});
    return watcher;
  }
  static void SetCallback(TKwRegistryLog& Watcher, TReportLog& Log, std::function<void()> Then) {
    Watcher.SetOnRegistryNotification(
        vcl::TNotifyEvent::Bind(&Log, [&Log, Then](vcl::TObject* Sender) {
          Log.Add(Sender, -1);
          Then();
        }));
  }
  static void ClearCallback(TKwRegistryLog& Watcher) { Watcher.SetOnRegistryNotification({}); }
  /// Options with no kind of change: the system refuses the watch.
  static void WatchNothing(TKwRegistryLog& Watcher) { Watcher.SetOptions({}); }
  /// Activates and returns once the worker watches, so that every later change counts.
  static void Start(TKwRegistryLog& Watcher) {
    Watcher.SetActive(true);
    ASSERT_TRUE(kwtest::LoopUntil([&] { return Watcher.Thread()->Watching(); }));
  }
  static void ExpectWatching(TKwRegistryLog& Watcher, const std::wstring& Place) {
    EXPECT_EQ(Watcher.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(Watcher.Key(), Place);
    ASSERT_NE(Watcher.Thread(), nullptr);
    // Loading a form goes through no Start, so the wait for the worker is made here.
    EXPECT_TRUE(kwtest::LoopUntil([&] { return Watcher.Thread()->Watching(); }));
  }
  void Change(const std::wstring& Place) {
    // The text differs at each call, "1", then "2", so the value really changes.
    kwtest::SetRegistryValue(Place, L"Value", std::to_wstring(++FChanges));
  }
  static std::function<void(unsigned)> Churn(const std::wstring& Place) {
    // A std::function must be copyable, so its copies share one open registry object, which lives
    // until the last copy is gone. The leading backslash makes the path start at the root key, and
    // false means a missing key is not created.
    auto reg = std::make_shared<vcl::TRegistry>();
    reg->OpenKey(L"\\" + Place, false);
    return [reg](unsigned N) { reg->WriteInteger(L"Counter", static_cast<std::int32_t>(N)); };
  }

 private:
  kwtest::TScratchKeys FKeys;
  int FChanges = 0;
};

// TKind supplies what differs between the watchers. Its static functions are called through
// TypeParam; NewPlace and Change go through Kind, because an instance holds the change counter
// and, for the registry, the scratch keys. A further kind needs the same set of functions and an
// entry in TKinds.
template <class TKind>
class WatcherLifecycleTest : public ::testing::Test {
 protected:
  using TWatcher = typename TKind::TWatcher;
  TKind Kind;
};

class TKindNames {
 public:
  // The index is not used. A type that is neither of the two folder kinds is named Registry, so a
  // fourth kind needs a branch of its own to get a distinct test name.
  template <class T>
  static std::string GetName(int) {
    if (std::is_same_v<T, TFolderWatch>) return "Folder";
    return std::is_same_v<T, TFileNameWatch> ? "FileNames" : "Registry";
  }
};

using TKinds = ::testing::Types<TFolderWatch, TFileNameWatch, TRegistryWatch>;
TYPED_TEST_SUITE(WatcherLifecycleTest, TKinds, TKindNames);

// Waits for Expected reports, then a little longer for any that should not come.
size_t CountAfter(TReportLog& Log, size_t Expected) {
  // A surplus is returned as it is: one change reported twice gives 2 where 1 was expected.
  kwtest::LoopUntil([&] { return Log.Count() >= Expected; });
  kwtest::LoopFor(150);
  return Log.Count();
}

}  // namespace

TYPED_TEST(WatcherLifecycleTest, AChangeIsReportedOnceOnTheMainThreadAndWritesNothingToTheLog) {
  const std::wstring place = this->Kind.NewPlace();
  const std::wstring logFile = kwtest::ScratchDir(L"lifecycle-log") + L"watcher.log";
  TReportLog log;
  auto watcher = TypeParam::NewWatcher(place, log);
  // A log file is set so that its absence at the end means something: a report that wrote to the
  // log would have created it.
  watcher->SetLogFile(logFile);
  TypeParam::Start(*watcher);
  kwtest::OnOtherThread([&] { this->Kind.Change(place); });
  ASSERT_EQ(CountAfter(log, 1), 1U);
  EXPECT_EQ(log.Reports[0].Sender, watcher.get());
  EXPECT_EQ(log.Reports[0].ThreadId, GetCurrentThreadId());
  EXPECT_EQ(GetFileAttributesW(logFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TYPED_TEST(WatcherLifecycleTest, WithoutACallbackChangesAreConsumedUntilOneIsAssigned) {
  const std::wstring place = this->Kind.NewPlace();
  TReportLog log;
  auto watcher = TypeParam::NewWatcher(place, log);
  TypeParam::ClearCallback(*watcher);
  TypeParam::Start(*watcher);
  kwtest::OnOtherThread([&] { this->Kind.Change(place); });
  // The change must have reached the queue before the loop runs. Otherwise it could arrive after
  // the callback is assigned and be reported.
  ASSERT_TRUE(kwtest::HandOverQueued());
  kwtest::LoopFor(150);
  TypeParam::SetCallback(*watcher, log, [] {});
  this->Kind.Change(place);
  // 1 stands for the second change alone; had the first been kept for later, the count would be 2.
  EXPECT_EQ(CountAfter(log, 1), 1U);
}

TYPED_TEST(WatcherLifecycleTest, StoppingReturnsAfterTheWorkerEndedAndReportsNothing) {
  using TWatcher = typename TypeParam::TWatcher;
  struct Case {
    const char* name;
    bool changePending;
    // The owner is passed by reference so that a case can reset it and destroy the watcher, not
    // just deactivate it.
    std::function<void(TOwned<TWatcher>&)> stop;
  };
  auto deactivate = [](TOwned<TWatcher>& w) { w->SetActive(false); };
  const Case cases[] = {
      {"deactivated with a report pending", true, deactivate},
      {"destroyed with a report pending", true, [](TOwned<TWatcher>& w) { w.reset(); }},
      {"deactivated while watching nothing", false, deactivate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring place = this->Kind.NewPlace();
    TReportLog log;
    TOwned<TWatcher> watcher = TypeParam::NewWatcher(place, log);
    if (!c.changePending) TypeParam::WatchNothing(*watcher);
    TypeParam::Start(*watcher);
    // Taken before the stop, because afterwards Thread() is null or the watcher itself is gone.
    const vcl::THandle worker = kwtest::ThreadHandleOf(watcher->Thread());
    if (c.changePending) {
      // Made on another thread and followed by no LoopFor or LoopUntil, so the report is still
      // undelivered when stop runs.
      kwtest::OnOtherThread([&] { this->Kind.Change(place); });
      ASSERT_TRUE(kwtest::HandOverQueued());
    }
    c.stop(watcher);
    // Checked before the loop runs again: the stop itself has to wait for the worker.
    EXPECT_TRUE(kwtest::Ended(worker));
    // Runs the main loop once more, so a report left in the queue by the stop would show up in the
    // log.
    kwtest::LoopFor(100);
    EXPECT_EQ(log.Count(), 0U);
  }
}

TYPED_TEST(WatcherLifecycleTest, TheCallbackMayStopItsOwnWatcher) {
  using TWatcher = typename TypeParam::TWatcher;
  struct Case {
    const char* name;
    bool destroy;
  };
  const Case cases[] = {{"deactivates", false}, {"destroys", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring place = this->Kind.NewPlace();
    const kwtest::TProcessCounts before = kwtest::ProcessCounts();
    TReportLog log;
    // Ownership is released because in the destroy case the callback frees the watcher, and an
    // owner would free it a second time. In the other case the test frees it below.
    TWatcher* watcher = TypeParam::NewWatcher(place, log).release();
    TypeParam::SetCallback(*watcher, log, [&] {
      if (c.destroy)
        watcher->Free();
      else
        watcher->SetActive(false);
    });
    TypeParam::Start(*watcher);
    this->Kind.Change(place);
    // The callback runs on this same thread, so when the loop sees the count at 1 the callback has
    // already returned and the watcher is stopped or gone.
    EXPECT_TRUE(kwtest::LoopUntil([&] { return log.Count() == 1; }));
    if (!c.destroy) {
      EXPECT_FALSE(watcher->Active());
      EXPECT_EQ(watcher->Thread(), nullptr);
      watcher->Free();
    }
    // The counts were taken before the watcher was made, so a thread or handle that outlived a
    // stop from inside the callback would keep them from returning.
    EXPECT_TRUE(kwtest::CountsReturnTo(before));
    EXPECT_EQ(log.Count(), 1U);
  }
}

TYPED_TEST(WatcherLifecycleTest, AnErrorOfTheCallbackReachesTheApplicationAndTheWatchGoesOn) {
  const std::wstring place = this->Kind.NewPlace();
  TReportLog log;
  auto watcher = TypeParam::NewWatcher(place, log);
  // The report is added before this runs, so the count is 1 at the first report, which throws, and
  // 2 at the second, which passes.
  TypeParam::SetCallback(*watcher, log, [&log] {
    if (log.Count() == 1) throw vcl::EConvertError(L"bad report");
  });
  std::vector<std::wstring> errors;
  vcl::TObject* errorSender = nullptr;
  const vcl::TExceptionEvent saved = vcl::Application->OnException();
  // Puts the handler back even when an ASSERT leaves the test early. Declared after errors, it
  // runs before the vector that the temporary handler fills is destroyed.
  vcl::TScopeExit restore([&] { vcl::Application->SetOnException(saved); });
  vcl::Application->SetOnException(
      vcl::TExceptionEvent::Bind(&log, [&](vcl::TObject* Sender, vcl::Exception* E) {
        errors.push_back(E->Message());
        errorSender = Sender;
      }));
  TypeParam::Start(*watcher);
  this->Kind.Change(place);
  ASSERT_TRUE(kwtest::LoopUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::wstring>{L"bad report"});
  // The application must be given the component as the sender, not its worker thread.
  EXPECT_EQ(errorSender, watcher.get());
  // Wine drops a change made before the worker has asked for the next one.
  kwtest::LoopFor(50);
  this->Kind.Change(place);
  // The report that threw is counted too, so the second change brings the total to 2.
  EXPECT_EQ(CountAfter(log, 2), 2U);
}

TYPED_TEST(WatcherLifecycleTest, TwoWatchersOnTwoPlacesEachReportOnlyTheirOwn) {
  const std::wstring placeA = this->Kind.NewPlace();
  const std::wstring placeB = this->Kind.NewPlace();
  TReportLog logA, logB;
  auto a = TypeParam::NewWatcher(placeA, logA);
  auto b = TypeParam::NewWatcher(placeB, logB);
  TypeParam::Start(*a);
  TypeParam::Start(*b);
  this->Kind.Change(placeA);
  EXPECT_EQ(CountAfter(logA, 1), 1U);
  // No further wait is needed: the loop that delivered to logA would have delivered a stray report
  // to logB as well.
  EXPECT_EQ(logB.Count(), 0U);
  this->Kind.Change(placeB);
  EXPECT_EQ(CountAfter(logB, 1), 1U);
  EXPECT_EQ(logA.Count(), 1U);
  for (const kwtest::TReport& r : logA.Reports) EXPECT_EQ(r.Sender, a.get());
  for (const kwtest::TReport& r : logB.Reports) EXPECT_EQ(r.Sender, b.get());
}

TYPED_TEST(WatcherLifecycleTest, ManyStartsAndStopsUnderChangesLeaveNoHandleOrThreadBehind) {
  const std::wstring place = this->Kind.NewPlace();
  TReportLog log;
  auto watcher = TypeParam::NewWatcher(place, log);
  // One full run before counting, so that whatever is created once and then kept is already part
  // of the baseline.
  TypeParam::Start(*watcher);
  watcher->SetActive(false);
  const kwtest::TProcessCounts before = kwtest::ProcessCounts();
  // Counts of zero would make the final comparison worthless.
  ASSERT_GT(before.Handles, 0U);

  std::atomic<bool> changing{true};
  // Churn is built here on the main thread and owned by the thread's function, so the registry key
  // it may hold open goes with that thread and not at the end of the test. Until the join, the
  // checks in this body are EXPECTs: an ASSERT would return with the thread still joinable, and
  // its destructor would end the process.
  std::thread changer([&, churn = TypeParam::Churn(place)] {
    for (unsigned n = 0; changing; ++n) churn(n);
  });
  for (int i = 0; i < 1000; ++i) {
    // SetActive is used instead of Start, so a stop may also meet a worker that does not watch
    // yet.
    watcher->SetActive(true);
    // Runs what is queued without waiting, in 100 of the 1000 rounds. The other rounds stop with
    // their reports still undelivered.
    if (i % 10 == 0) vcl::CheckSynchronize(0);
    watcher->SetActive(false);
  }
  TypeParam::Start(*watcher);
  // At least one report must have come, from the rounds above or from this last run.
  EXPECT_TRUE(kwtest::LoopUntil([&] { return log.Count() > 0; }));
  watcher->SetActive(false);
  // Read after the stop while changes are still being made, so any later report would raise the
  // count above it.
  const size_t reported = log.Count();
  changing = false;
  changer.join();
  kwtest::LoopFor(100);
  EXPECT_EQ(log.Count(), reported);
  EXPECT_TRUE(kwtest::CountsReturnTo(before));
}

TYPED_TEST(WatcherLifecycleTest, AFormThatStoresAnActiveWatcherActivatesItAfterItsPlaceIsRead) {
  using TWatcher = typename TypeParam::TWatcher;
  const std::wstring place = this->Kind.NewPlace();
  TReportLog log;
  std::string stored;
  {
    auto original = TypeParam::NewWatcher(place, log);
    // Start is not needed: what matters is that Active is true when the text is written.
    original->SetActive(true);
    // The block ends here, so the original is gone and later reports can come from the loaded
    // watcher alone.
    stored = vcl::ComponentToText(original.get());
  }
  TOwned<vcl::TComponent> loaded(vcl::ReadComponent(stored, nullptr));
  auto* watcher = dynamic_cast<TWatcher*>(loaded.get());
  ASSERT_NE(watcher, nullptr);
  EXPECT_TRUE(watcher->Active());
  // The registry watcher publishes Active ahead of RootKey and Key. Activating as soon as Active
  // is read in that order would watch the default key, so activation has to wait until the place
  // is read too.
  TypeParam::ExpectWatching(*watcher, place);
  TypeParam::SetCallback(*watcher, log, [] {});
  this->Kind.Change(place);
  // Comparing the properties does not prove which place the worker took; a change reported from it
  // does.
  EXPECT_EQ(CountAfter(log, 1), 1U);
}
