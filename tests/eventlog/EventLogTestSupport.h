// The component under test over the in-process event log, with records that begin at a
// record number other than 1.
#pragma once

#include <gtest/gtest.h>

#include "platform/classes/Object.h"
#include "src/eventlog/LogNT.h"
#include "tests/support/eventlog/FakeEventLog.h"

namespace kwtest {

class EventLogTest : public ::testing::Test {
 protected:
  EventLogTest() : Log(kwlog::vcl::TComponent::New<kwlog::TKwNTEventLog>(nullptr)) {}

  /// Adds records to the log the component reads ("Application").
  void AddRecords(std::initializer_list<TFakeRecord> Records) {
    for (const TFakeRecord& r : Records) Fake.Add(L"Application", r);
  }

  TFakeEventLog Fake;
  kwlog::vcl::TOwned<kwlog::TKwNTEventLog> Log;
};

/// Runs F and returns the EWin32Error code it raised (0 when it raised none).
template <class F>
unsigned long Win32ErrorOf(F&& f) {
  try {
    f();
  } catch (const kwlog::vcl::EWin32Error& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace kwtest
