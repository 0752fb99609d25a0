// What a C function returns for each kind of failure below it, and the message it leaves for
// the calling thread alone.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "src/capi/CallStatus.h"
#include "src/package/KwLog.h"

namespace {

using kwlog::capi::GuardCall;
using kwlog::capi::LastErrorText;

struct TStatusCase {
  const char* Name;
  std::function<void()> Raise;
  int Status;
  const char* Message;
};

const TStatusCase StatusCases[] = {
    {"own_error", [] { throw kwlog::capi::ECApiError(KWLOG_ERROR_STATE, "not installed"); },
     KWLOG_ERROR_STATE, "f: not installed"},
    {"open_error", [] { throw kwlog::vcl::EFOpenError(L"Cannot open file \"C:\\x.log\". Denied"); },
     KWLOG_ERROR_FILE, "f: Cannot open file \"C:\\x.log\". Denied"},
    {"create_error", [] { throw kwlog::vcl::EFCreateError(L"Cannot create file \"y\""); },
     KWLOG_ERROR_FILE, "f: Cannot create file \"y\""},
    {"write_error", [] { throw kwlog::vcl::EWriteError(L"Stream write error"); }, KWLOG_ERROR_FILE,
     "f: Stream write error"},
    {"range_error", [] { throw kwlog::vcl::ERangeError(L"MaxLogFiles 0 is out of range"); },
     KWLOG_ERROR_ARGUMENT, "f: MaxLogFiles 0 is out of range"},
    {"platform_out_of_memory", [] { throw kwlog::vcl::EOutOfMemory(L"Out of memory"); },
     KWLOG_ERROR_MEMORY, "f: Out of memory"},
    {"out_of_resources",
     [] { throw kwlog::vcl::EOutOfResources(L"Cannot create the application window"); },
     KWLOG_ERROR_INTERNAL, "f: EOutOfResources: Cannot create the application window"},
    {"bad_alloc", [] { throw std::bad_alloc(); }, KWLOG_ERROR_MEMORY, "f: out of memory"},
    {"other_platform_error",
     [] { throw kwlog::vcl::EAccessViolation(L"Access violation at address 00000010"); },
     KWLOG_ERROR_INTERNAL, "f: EAccessViolation: Access violation at address 00000010"},
    {"standard_exception", [] { throw std::runtime_error("it broke"); }, KWLOG_ERROR_INTERNAL,
     "f: it broke"},
    {"anything_else", [] { throw 42; }, KWLOG_ERROR_INTERNAL,
     "f: an exception of a type that KwLog does not know"},
};

class CallStatus : public ::testing::TestWithParam<TStatusCase> {};

TEST_P(CallStatus, IsTheStatusOfWhatWasRaisedWithItsMessage) {
  const TStatusCase& c = GetParam();
  EXPECT_EQ(GuardCall("f", c.Raise), c.Status);
  EXPECT_STREQ(LastErrorText(), c.Message);
}

INSTANTIATE_TEST_SUITE_P(Failures, CallStatus, ::testing::ValuesIn(StatusCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CallStatusOk, LeavesTheLastErrorAsItWas) {
  GuardCall("f", [] { throw kwlog::capi::ECApiError(KWLOG_ERROR_HANDLE, "log is NULL"); });
  EXPECT_EQ(GuardCall("g", [] {}), KWLOG_OK);
  EXPECT_STREQ(LastErrorText(), "f: log is NULL");
}

TEST(CallStatusThreads, EachThreadKeepsItsOwnLastError) {
  GuardCall("main", [] { throw kwlog::capi::ECApiError(KWLOG_ERROR_ARGUMENT, "first"); });
  std::string seenBefore, seenAfter;
  std::thread worker([&] {
    seenBefore = LastErrorText();
    GuardCall("worker", [] { throw kwlog::capi::ECApiError(KWLOG_ERROR_ARGUMENT, "second"); });
    seenAfter = LastErrorText();
  });
  worker.join();
  EXPECT_EQ(seenBefore, "");
  EXPECT_EQ(seenAfter, "worker: second");
  EXPECT_STREQ(LastErrorText(), "main: first");
}

}  // namespace
