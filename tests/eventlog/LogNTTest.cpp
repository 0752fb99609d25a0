// The component over the in-process event log: opening and closing, reading by position,
// the fields of the record held, the reads it saves and the events it writes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/filer/FormFile.h"
#include "platform/rtl/DateTime.h"
#include "src/eventlog/EventLogApi.h"
#include "tests/eventlog/EventLogTestSupport.h"

namespace {

using kwlog::TKwNTEventLog;
using kwtest::EventLogTest;
using kwtest::TFakeRecord;
using kwtest::Win32ErrorOf;

// Tests the component through an in-process log that also counts the system calls, so both the
// results and their cost in handles and reads are checked. The usual path is AddRecords, then
// Open, then ReadEvent with a position, which makes one record the held one; the field accessors
// then answer from that record. Closing, reopening or a failed read drops it, and
// ExpectNoRecordHeld states what the accessors give in that case. Writing takes a path of its own
// that registers the source, reports the event and deregisters, and it needs no open log.
const std::vector<std::uint8_t> kSid = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};

TFakeRecord Oldest() {
  TFakeRecord r;
  r.Source = L"OldestSource";
  r.Computer = L"HOST-A";
  r.TimeGenerated = 86400;
  // The high bits are set so that an accessor which kept just the low 16 bits would return 3 and
  // fail the comparison.
  r.EventID = 0xC0000003;
  r.EventType = EVENTLOG_ERROR_TYPE;
  r.Strings = {L"first", L"second", L"third"};
  r.Sid = kSid;
  return r;
}

// No strings and no SID are set, so reading this after Oldest shows whether anything of the
// earlier record is left behind. The order in AddRecords, not the time, decides which position
// each one gets.
TFakeRecord Newest() {
  TFakeRecord r;
  r.Source = L"NewestSource";
  r.EventID = 2;
  r.EventType = EVENTLOG_WARNING_TYPE;
  return r;
}

// With no record held the accessors give empty values and do not raise, so callers must not take
// an EventID of 0 or an empty source for record data.
void ExpectNoRecordHeld(const TKwNTEventLog& log) {
  EXPECT_EQ(log.EventSource(), L"");
  EXPECT_EQ(log.EventComputer(), L"");
  EXPECT_EQ(log.EventID(), 0u);
  EXPECT_EQ(log.EventType(), 0u);
  EXPECT_EQ(log.EventStringCount(), 0u);
  EXPECT_EQ(log.EventString(0), L"");
  EXPECT_EQ(log.EventSID(), nullptr);
  EXPECT_EQ(log.EventTime(), 0.0);
  EXPECT_EQ(log.EventMessageText(), L"");
}

TEST_F(EventLogTest, CreatedClosedWithDefaults) {
  EXPECT_FALSE(Log->Active());
  EXPECT_EQ(Log->Log(), L"Application");
  EXPECT_EQ(Log->Source(), L"");
  EXPECT_EQ(Log->Server(), L"");
  EXPECT_EQ(Log->EventCount(), 0u);
  EXPECT_EQ(Fake.Calls().OpenEventLogW, 0);
}

TEST_F(EventLogTest, NoRecordHeldWhileClosedAfterOpeningAndAfterAFailedRead) {
  AddRecords({Oldest()});
  SCOPED_TRACE("closed");
  ExpectNoRecordHeld(*Log);
  Log->Open();
  {
    SCOPED_TRACE("opened");
    ExpectNoRecordHeld(*Log);
  }
  // A good read comes first so that the failing one has a record to discard.
  Log->ReadEvent(0);
  EXPECT_THROW(Log->ReadEvent(1), kwlog::vcl::EWin32Error);
  {
    SCOPED_TRACE("after a failed read");
    ExpectNoRecordHeld(*Log);
  }
  Log->ReadEvent(0);
  Log->Close();
  SCOPED_TRACE("closed after a read");
  ExpectNoRecordHeld(*Log);
}

TEST_F(EventLogTest, OpenAndCloseUseOneHandle) {
  AddRecords({Oldest(), Newest()});
  Log->SetActive(true);
  EXPECT_TRUE(Log->Active());
  EXPECT_EQ(Log->EventCount(), 2u);
  Log->SetActive(true);
  Log->Close();
  EXPECT_FALSE(Log->Active());
  EXPECT_EQ(Log->EventCount(), 0u);
  EXPECT_EQ(Fake.Calls().OpenEventLogW, 1);
  EXPECT_EQ(Fake.Calls().CloseEventLog, 1);
}

TEST_F(EventLogTest, OpenFailureRaisesTheWin32ErrorAndStaysInactive) {
  Log->SetServer(L"NOSUCHSERVER");
  try {
    Log->Open();
    FAIL() << "opened a log on an unknown server";
  } catch (const kwlog::vcl::EWin32Error& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<unsigned long>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_NE(e.Message().find(L"1722"), std::wstring::npos) << kwlog::vcl::ToUtf8(e.Message());
  }
  EXPECT_FALSE(Log->Active());
  EXPECT_EQ(Log->EventCount(), 0u);
  // The failed Open left no handle, so Close has nothing to release.
  Log->Close();
  EXPECT_EQ(Fake.Calls().CloseEventLog, 0);
}

TEST_F(EventLogTest, ReadsCountFromTheOldestRecordWhateverItsNumber) {
  // The records get the numbers 5000 to 5002, while ReadEvent still takes 0 to 2. Position 3,
  // equal to EventCount, is the first past the end and raises ERROR_HANDLE_EOF.
  Fake.SetFirstRecordNumber(5000);
  AddRecords({Oldest(), TFakeRecord{}, Newest()});
  Log->Open();
  ASSERT_EQ(Log->EventCount(), 3u);
  Log->ReadEvent(0);
  EXPECT_EQ(Log->EventSource(), L"OldestSource");
  Log->ReadEvent(Log->EventCount() - 1);
  EXPECT_EQ(Log->EventSource(), L"NewestSource");
  EXPECT_EQ(Win32ErrorOf([&] { Log->ReadEvent(Log->EventCount()); }),
            static_cast<unsigned long>(ERROR_HANDLE_EOF));
  EXPECT_EQ(Log->EventSource(), L"");
}

TEST_F(EventLogTest, ReadWhileClosedRaisesAndHoldsNoRecord) {
  AddRecords({Oldest()});
  EXPECT_EQ(Win32ErrorOf([&] { Log->ReadEvent(0); }),
            static_cast<unsigned long>(ERROR_INVALID_HANDLE));
  ExpectNoRecordHeld(*Log);
}

TEST_F(EventLogTest, EachRecordIsReadWithTwoCallsAndOnlyOnce) {
  AddRecords({Oldest(), Newest()});
  Log->Open();
  // A reference, so it shows the running totals. Reading a record that is not already held costs
  // two calls: position 1 makes 2, repeating it adds none, position 0 makes 4, and reopening drops
  // the held record, so position 0 again makes 6.
  const auto& calls = Fake.Calls();
  Log->ReadEvent(1);
  EXPECT_EQ(calls.ReadEventLogW, 2);
  Log->ReadEvent(1);
  EXPECT_EQ(calls.ReadEventLogW, 2);
  Log->ReadEvent(0);
  EXPECT_EQ(calls.ReadEventLogW, 4);
  Log->Close();
  Log->Open();
  Log->ReadEvent(0);
  EXPECT_EQ(calls.ReadEventLogW, 6);
  Log->SetLog(L"Application");
  Log->ReadEvent(0);
  EXPECT_EQ(calls.ReadEventLogW, 6) << "an equal Log reopened";
  // Settings are compared with case, so this counts as a change: the log is opened a third time,
  // and the record has to be read again.
  Log->SetLog(L"APPLICATION");
  EXPECT_EQ(calls.OpenEventLogW, 3);
  EXPECT_TRUE(Log->Active());
  Log->ReadEvent(0);
  EXPECT_EQ(calls.ReadEventLogW, 8);
  EXPECT_EQ(Log->EventSource(), L"OldestSource");
}

TEST_F(EventLogTest, SettingsChangedWhileOpenReopenTheLog) {
  struct Case {
    const char* Name;
    void (TKwNTEventLog::*Set)(const kwlog::vcl::String&);
    // Equal is the value the setting already has and must cause no reopening; Other is a different
    // one that must cause exactly one. An empty Other means there is no change to try.
    const wchar_t* Equal;
    const wchar_t* Other;
  };
  const Case cases[] = {
      {"Server", &TKwNTEventLog::SetServer, L"", L""},
      {"Source", &TKwNTEventLog::SetSource, L"", L"Writer"},
      {"Log", &TKwNTEventLog::SetLog, L"Application", L"System"},
  };
  Log->Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int opens = Fake.Calls().OpenEventLogW;
    (Log.get()->*c.Set)(c.Equal);
    EXPECT_EQ(Fake.Calls().OpenEventLogW, opens);
    if (*c.Other == 0) continue;
    (Log.get()->*c.Set)(c.Other);
    EXPECT_EQ(Fake.Calls().OpenEventLogW, opens + 1);
    EXPECT_TRUE(Log->Active());
  }
  // One close each for the changes of Source and Log. With the first Open that makes three opens,
  // a total that setting Log on the closed component must leave alone.
  EXPECT_EQ(Fake.Calls().CloseEventLog, 2);
  Log->Close();
  Log->SetLog(L"Security");
  EXPECT_FALSE(Log->Active());
  EXPECT_EQ(Fake.Calls().OpenEventLogW, 3);
}

TEST_F(EventLogTest, RecordFieldsComeFromTheRecordHeld) {
  AddRecords({Oldest(), Newest()});
  Log->Open();
  Log->ReadEvent(0);
  EXPECT_EQ(Log->EventComputer(), L"HOST-A");
  EXPECT_EQ(Log->EventID(), 0xC0000003u);
  EXPECT_EQ(Log->EventType(), EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(Log->EventStringCount(), 3u);
  ASSERT_NE(Log->EventSID(), nullptr);
  EXPECT_EQ(std::memcmp(Log->EventSID(), kSid.data(), kSid.size()), 0);
  EXPECT_TRUE(IsValidSid(const_cast<void*>(Log->EventSID())));

  const struct {
    // Index 3 is the first past the three strings; 0xFFFFFFFF would wrap round to 0 if one were
    // added to it before the range check.
    std::uint32_t Index;
    const wchar_t* Expected;
  } strings[] = {{0, L"first"}, {2, L"third"}, {3, L""}, {4, L""}, {0xFFFFFFFF, L""}};
  for (const auto& s : strings) EXPECT_EQ(Log->EventString(s.Index), s.Expected) << s.Index;

  Log->ReadEvent(1);
  EXPECT_EQ(Log->EventStringCount(), 0u);
  EXPECT_EQ(Log->EventString(0), L"");
  EXPECT_EQ(Log->EventString(1), L"");
  EXPECT_EQ(Log->EventSID(), nullptr) << "a record without a SID";
}

TEST_F(EventLogTest, EventTimeIsTimeGeneratedInUtc) {
  const struct {
    // Seconds since 1970-01-01, unsigned: 90061 is 86400 + 3600 + 60 + 1, one day and 01:01:01.
    // The largest value lies in 2106; read as signed it would be -1 and fall in 1969.
    std::uint32_t TimeGenerated;
    int Year, Month, Day, Hour, Minute, Second;
  } cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {86400, 1970, 1, 2, 0, 0, 0},
      {90061, 1970, 1, 2, 1, 1, 1},
      {1798329600, 2026, 12, 27, 0, 0, 0},
      {0xFFFFFFFF, 2106, 2, 7, 6, 28, 15},
  };
  for (const auto& c : cases) {
    TFakeRecord r;
    r.TimeGenerated = c.TimeGenerated;
    AddRecords({r});
  }
  Log->Open();
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    Log->ReadEvent(i);
    const double expected = kwlog::vcl::EncodeDate(c.Year, c.Month, c.Day) +
                            kwlog::vcl::EncodeTime(c.Hour, c.Minute, c.Second, 0);
    // Times are in days, so 1e-9 is about 0.09 milliseconds, far below one second (about 1.2e-5),
    // the smallest step a record's time can take.
    EXPECT_NEAR(Log->EventTime(), expected, 1e-9) << c.TimeGenerated;
  }
}

TEST_F(EventLogTest, EventCountIsZeroWhenTheServiceCannotTell) {
  AddRecords({Oldest()});
  Log->Open();
  Fake.SetCountFails(true);
  // The failure is not raised, so a count of 0 does not prove that the log is empty.
  EXPECT_EQ(Log->EventCount(), 0u);
}

TEST_F(EventLogTest, DesignModeOnlySwitchesTheFlag) {
  Log->SetComponentState(kwlog::vcl::csDesigning, true);
  Log->Open();
  EXPECT_TRUE(Log->Active());
  Log->Close();
  EXPECT_EQ(Fake.Calls().OpenEventLogW, 0);
  EXPECT_EQ(Fake.Calls().CloseEventLog, 0);
}

TEST_F(EventLogTest, WritesUnderTheSourceOpenOrClosed) {
  Fake.MapSource(L"KwWriter", L"System");
  Log->SetSource(L"KwWriter");
  Log->WriteToEventLog(L"while closed", EVENTLOG_WARNING_TYPE, 0x12345, 0x40000007);
  Log->SetLog(L"System");
  Log->Open();
  Log->WriteToEventLog(L"while open", EVENTLOG_INFORMATION_TYPE, 3, 7);
  ASSERT_EQ(Log->EventCount(), 2u);

  Log->ReadEvent(0);
  EXPECT_EQ(Log->EventSource(), L"KwWriter");
  EXPECT_EQ(Log->EventType(), EVENTLOG_WARNING_TYPE);
  EXPECT_EQ(Log->EventID(), 0x40000007u);
  EXPECT_EQ(Log->EventStringCount(), 1u);
  EXPECT_EQ(Log->EventString(0), L"while closed");
  std::uint16_t category = 0;
  // The category is taken from the raw record, at offset 28 of EVENTLOGRECORD. It is a 16-bit
  // field, so 0x12345 is stored as 0x2345; memcpy avoids reading through a misaligned pointer.
  std::memcpy(&category, Fake.Records(L"System")[0].data() + 28, sizeof category);
  EXPECT_EQ(category, 0x2345) << "the category's low 16 bits";
  Log->ReadEvent(1);
  EXPECT_EQ(Log->EventString(0), L"while open");
  EXPECT_EQ(Fake.Calls().DeregisterEventSource, 2);
}

TEST_F(EventLogTest, WriteCutsTheValueAt511Characters) {
  const std::wstring value = std::wstring(511, L'a') + L"bcd";
  Log->WriteToEventLog(value, EVENTLOG_INFORMATION_TYPE, 0, 1);
  Log->Open();
  Log->ReadEvent(0);
  EXPECT_EQ(Log->EventString(0), std::wstring(511, L'a'));
}

TEST_F(EventLogTest, WriteFailuresPassSilently) {
  Log->WriteToEventLog(L"empty source", EVENTLOG_INFORMATION_TYPE, 0, 1);
  EXPECT_EQ(Fake.Calls().RegisterEventSourceW, 1) << "an empty Source still reports";
  EXPECT_EQ(Fake.Calls().ReportEventW, 1);

  Fake.FailRegisterFor(L"Refused");
  Log->SetSource(L"Refused");
  EXPECT_NO_THROW(Log->WriteToEventLog(L"refused", EVENTLOG_INFORMATION_TYPE, 0, 1));
  EXPECT_EQ(Fake.Calls().RegisterEventSourceW, 2);
  // Registering was refused, so nothing is reported, and the one deregistration belongs to the
  // earlier write.
  EXPECT_EQ(Fake.Calls().ReportEventW, 1);
  EXPECT_EQ(Fake.Calls().DeregisterEventSource, 1);
}

TEST_F(EventLogTest, MissingSystemFunctions) {
  kwlog::eventlog::TEventLogApi api = Fake.Api();
  // A null entry stands for a function the system does not provide. Open raises an error that
  // names it, while WriteToEventLog gives up quietly before it registers a source.
  api.OpenEventLogW = nullptr;
  api.ReportEventW = nullptr;
  Fake.Install(api);
  try {
    Log->Open();
    FAIL() << "opened without OpenEventLogW";
  } catch (const kwlog::vcl::EOSError& e) {
    EXPECT_NE(e.Message().find(L"OpenEventLogW"), std::wstring::npos);
  }
  EXPECT_FALSE(Log->Active());
  EXPECT_NO_THROW(Log->WriteToEventLog(L"nowhere", EVENTLOG_INFORMATION_TYPE, 0, 1));
  EXPECT_EQ(Fake.Calls().RegisterEventSourceW, 0);

  // Starting again from the full table brings OpenEventLogW back, so Open succeeds and the missing
  // function shows up at the first read.
  api = Fake.Api();
  api.ReadEventLogW = nullptr;
  Fake.Install(api);
  AddRecords({Oldest()});
  Log->Open();
  try {
    Log->ReadEvent(0);
    FAIL() << "read without ReadEventLogW";
  } catch (const kwlog::vcl::EOSError& e) {
    EXPECT_NE(e.Message().find(L"ReadEventLogW"), std::wstring::npos);
  }
  ExpectNoRecordHeld(*Log);
}

}  // namespace

namespace {

TEST_F(EventLogTest, StoredActiveOpensAtOnceAndLaterSettingsReopen) {
  Fake.Add(L"System", TFakeRecord{});
  kwlog::vcl::TOwned<kwlog::vcl::TComponent> read(
      kwlog::vcl::ReadComponent("object EventLog1: TKwNTEventLog\n"
                                "  Active = True\n"
                                "  Source = 'KwWriter'\n"
                                "  Log = 'System'\n"
                                "end\n",
                                nullptr));
  auto* log = dynamic_cast<TKwNTEventLog*>(read.get());
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Active());
  EXPECT_EQ(log->EventCount(), 1u);
  // Properties take effect in the order stored: Active opens the Application log, then Source and
  // Log each close and reopen it. The count of 1 above shows that the last handle is on System.
  EXPECT_EQ(Fake.Calls().OpenEventLogW, 3);
  EXPECT_EQ(Fake.Calls().CloseEventLog, 2);

  const std::string stored = kwlog::vcl::ComponentToText(log);
  const auto source = stored.find("Source = 'KwWriter'"), name = stored.find("Log = 'System'");
  EXPECT_NE(source, std::string::npos) << stored;
  EXPECT_LT(source, name) << stored;
  EXPECT_EQ(stored.find("Server"), std::string::npos) << "an empty Server is not stored";
}

}  // namespace
