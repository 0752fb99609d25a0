// The log write of a dying process and the stored report: the log when it can be had
// without a long wait, the side file when the lock is held (by this thread or another for
// good), and a stored report that is whole under its final name.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/rtl/Exceptions.h"
#include "src/core/LogBase.h"
#include "src/core/ReportStore.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

using kwtest::ReadFileBytes;

// Each test gets a fresh scratch folder and an XML logger on app.xml. app-side.xml is the fallback
// file handed to every bounded write made through Write().
class CrashWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kwtest::ScratchDir(L"crashwrite");
    log.reset(NewLogger());
    log->SetLogFile(dir + L"app.xml");
    log->SetFormatting(kwlfXML);
  }
  // The result names the file that took the entry, so the tests learn from it whether the log or
  // the side file was used; an empty result means nothing was written.
  vcl::String Write(const vcl::String& value) {
    return log->WriteAsStringBounded(L"ERROR", value, dir + L"app-side.xml");
  }
  std::wstring dir;
  vcl::TOwned<TKwLogBase> log;
};

TEST_F(CrashWrite, GoesIntoTheLogAsAnyEntryDoes) {
  log->WriteAsString(L"FIRST", L"one");
  EXPECT_EQ(Write(L"two"), dir + L"app.xml");
  EXPECT_EQ(ReadFileBytes(dir + L"app.xml"),
            std::string(KwLXmlHeader) +
                "  <FIRST>one\r\n  </FIRST>\r\n  <ERROR>two\r\n  </ERROR>\r\n</DATA>");
  // An empty value is no entry: the call returns no path and does not create the side file either.
  EXPECT_EQ(Write(L""), L"");
  EXPECT_FALSE(vcl::FileExists(dir + L"app-side.xml"));
}

TEST_F(CrashWrite, LockHeldByThisThreadGoesToTheSideFileAtOnce) {
  // The writing thread itself holds the lock here, so waiting could never succeed. The 500 ms
  // limit below shows that the write notices this and does not sit out a wait.
  LogFileLock->Enter();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Write(L"held"), dir + L"app-side.xml");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  LogFileLock->Leave();
  EXPECT_FALSE(vcl::FileExists(dir + L"app.xml"));
  EXPECT_EQ(ReadFileBytes(dir + L"app-side.xml"),
            std::string(KwLXmlHeader) + "  <ERROR>held\r\n  </ERROR>\r\n</DATA>");
}

TEST_F(CrashWrite, LockHeldByAnotherThreadIsWaitedForWithABound) {
  // `entered` tells the test that the holder really has the lock before the clock starts;
  // `release` keeps it held until the write has given up.
  std::promise<void> entered, release;
  std::thread holder([&] {
    LogFileLock->Enter();
    entered.set_value();
    release.get_future().wait();
    LogFileLock->Leave();
  });
  entered.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Write(L"stuck"), dir + L"app-side.xml");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower limit allows 50 ms of timer slack, the upper one a second for a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(KwLCrashLockWaitMs - 50));
  EXPECT_LT(waited, std::chrono::milliseconds(KwLCrashLockWaitMs + 1000));
  // The holder waits on this promise, so it has to be set before join() or the test would hang.
  release.set_value();
  holder.join();
}

TEST_F(CrashWrite, NeitherFileWritableGivesNothing) {
  // Neither folder exists, so neither file can be created; the failure shows as an empty result,
  // not as an exception.
  log->SetLogFile(dir + L"no\\such\\folder\\app.xml");
  EXPECT_EQ(log->WriteAsStringBounded(L"ERROR", L"lost", dir + L"no\\such\\side.xml"), L"");
}

TEST(ReportStore, WholeUnderItsFinalNameOrNotAtAll) {
  const std::wstring dir = kwtest::ScratchDir(L"store");
  kwtest::WriteFileBytes(dir + L"app.log", "the log");
  kwtest::WriteFileBytes(dir + L"app-1.dmp", "MDMP");
  const std::wstring folder = dir + L"app-reports\\20240102-030405-006";
  // The list repeats app.log and holds a missing file and an empty name; the report must still be
  // stored with the files that exist.
  StoreReport(folder, L"report \u00e9",
              {dir + L"app.log", dir + L"app-1.dmp", dir + L"app.log", dir + L"missing.dmp", L""});
  EXPECT_EQ(ReadFileBytes(folder + L"\\report.txt"), "report \xc3\xa9");
  EXPECT_EQ(ReadFileBytes(folder + L"\\app.log"), "the log");
  EXPECT_EQ(ReadFileBytes(folder + L"\\app-1.dmp"), "MDMP");
  EXPECT_FALSE(vcl::FileExists(folder + L"\\missing.dmp"));
  // The same folder again: refused, and nothing left under the temporary name.
  EXPECT_THROW(StoreReport(folder, L"again", {}), vcl::EFCreateError);
  EXPECT_EQ(GetFileAttributesW((folder + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadFileBytes(folder + L"\\report.txt"), "report \xc3\xa9");
}

}  // namespace
}  // namespace kwlog
