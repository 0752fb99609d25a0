// The component against Wine's own event-log functions: its service opens, counts no
// records, accepts a report and stores nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/classes/Object.h"
#include "src/eventlog/LogNT.h"
#include "tests/eventlog/EventLogTestSupport.h"

namespace {

TEST(WineEventLog, OpensCountsNothingAndWritesWithoutError) {
  kwlog::vcl::TOwned<kwlog::TKwNTEventLog> log(
      kwlog::vcl::TComponent::New<kwlog::TKwNTEventLog>(nullptr));
  log->SetSource(L"KwLogTests");
  ASSERT_NO_THROW(log->Open());
  EXPECT_TRUE(log->Active());
  EXPECT_EQ(log->EventCount(), 0u);
  EXPECT_NO_THROW(log->WriteToEventLog(L"from the tests", EVENTLOG_INFORMATION_TYPE, 0, 1));
  EXPECT_NE(kwtest::Win32ErrorOf([&] { log->ReadEvent(0); }), 0u);
  EXPECT_EQ(log->EventSource(), L"");
  log->Close();
  EXPECT_FALSE(log->Active());
}

}  // namespace
