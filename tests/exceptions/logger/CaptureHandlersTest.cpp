// The process-wide handlers that active loggers with CatchAll install: put back whatever
// the order in which loggers leave, and left in place when other code installed its own
// over them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "src/exceptions/CrashCapture.h"
#include "tests/exceptions/logger/LoggerTestSupport.h"

namespace kwlog {
namespace {

LPTOP_LEVEL_EXCEPTION_FILTER CurrentFilter() {
  LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(nullptr);
  SetUnhandledExceptionFilter(current);
  return current;
}

LONG WINAPI OtherFilter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }
void OtherTerminate() { std::abort(); }

struct TOriginal {
  LPTOP_LEVEL_EXCEPTION_FILTER Filter = CurrentFilter();
  std::terminate_handler Terminate = std::get_terminate();
  void ExpectInPlace() const {
    EXPECT_EQ(CurrentFilter(), Filter);
    EXPECT_EQ(std::get_terminate(), Terminate);
  }
  void ExpectReplaced() const {
    EXPECT_NE(CurrentFilter(), Filter);
    EXPECT_NE(std::get_terminate(), Terminate);
  }
};

// How a logger leaves the capture.
enum class TLeave { Destroy, Deactivate, NoCatchAll };

void Leave(TKwExceptionLog*& log, TLeave how) {
  switch (how) {
    case TLeave::Destroy:
      log->Free();
      log = nullptr;
      return;
    case TLeave::Deactivate:
      log->SetActive(false);
      return;
    case TLeave::NoCatchAll:
      log->SetCatchAll(false);
      return;
  }
}

TEST(CaptureHandlers, TwoLoggersLeavingInEveryOrderPutTheOriginalsBack) {
  const TOriginal original;
  for (TLeave how : {TLeave::Destroy, TLeave::Deactivate, TLeave::NoCatchAll}) {
    for (bool firstLeavesFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(how) << " " << firstLeavesFirst);
      TKwExceptionLog* first = test::NewActiveLogger(L"capture", edNone);
      const TOriginal afterFirst;
      TKwExceptionLog* second = test::NewActiveLogger(L"capture", edNone);
      original.ExpectReplaced();
      // The second joins the handlers the first installed.
      afterFirst.ExpectInPlace();
      EXPECT_TRUE(crashcapture::Joined(first) && crashcapture::Joined(second));
      Leave(firstLeavesFirst ? first : second, how);
      afterFirst.ExpectInPlace();
      Leave(firstLeavesFirst ? second : first, how);
      original.ExpectInPlace();
      if (first) first->Free();
      if (second) second->Free();
      original.ExpectInPlace();
    }
  }
}

TEST(CaptureHandlers, InactiveOrWithoutCatchAllInstallsNothing) {
  const TOriginal original;
  vcl::TOwned<TKwExceptionLog> log(vcl::TComponent::New<TKwExceptionLog>(nullptr));
  original.ExpectInPlace();
  log->SetCatchAll(false);
  log->SetActive(true);
  original.ExpectInPlace();
  log->SetCatchAll(true);
  original.ExpectReplaced();
  log->SetActive(false);
  original.ExpectInPlace();
}

TEST(CaptureHandlers, HandlersInstalledOverOursStayInPlace) {
  const TOriginal original;
  TKwExceptionLog* log = test::NewActiveLogger(L"capture", edNone);
  LPTOP_LEVEL_EXCEPTION_FILTER ours = SetUnhandledExceptionFilter(&OtherFilter);
  std::set_terminate(&OtherTerminate);
  log->Free();
  EXPECT_EQ(CurrentFilter(), &OtherFilter);
  EXPECT_EQ(std::get_terminate(), &OtherTerminate);
  // Ours, still called by the other filter, passes everything on to what it found.
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_BREAKPOINT;
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{&record, &context};
  const LONG expected =
      original.Filter ? original.Filter(&pointers) : static_cast<LONG>(EXCEPTION_CONTINUE_SEARCH);
  EXPECT_EQ(ours(&pointers), expected);
  // The other code leaves as it came; a logger that joins then installs ours again.
  SetUnhandledExceptionFilter(original.Filter);
  std::set_terminate(original.Terminate);
  TKwExceptionLog* again = test::NewActiveLogger(L"capture", edNone);
  EXPECT_EQ(CurrentFilter(), ours);
  original.ExpectReplaced();
  again->Free();
  original.ExpectInPlace();
}

}  // namespace
}  // namespace kwlog
