// The component against Wine's own event-log functions, every call recorded on its way
// through the component's function table: the arguments the component passes and what
// Wine's service answers. The service opens, counts no records, accepts a report and stores
// nothing, so the calls are what can be checked.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/Object.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "src/eventlog/EventLogApi.h"
#include "src/eventlog/LogNT.h"
#include "tests/eventlog/EventLogTestSupport.h"

namespace {

using kwlog::eventlog::SystemEventLogApi;
using kwlog::eventlog::TEventLogApi;

// One line per call: its arguments, its result and, for a failure, the last error. Handles
// are named H1, H2, ... in the order the system first returned them.
std::vector<std::string> gCalls;
// A handle's name is its index plus one, so entries keep their order and stay until the next test
// clears the list.
std::vector<TEventLogApi::THandle> gHandles;

// Looks H up without adding it. Null and a handle the system has not returned get texts of their
// own, so either one shows up in the recorded line.
std::string Handle(TEventLogApi::THandle H) {
  for (size_t i = 0; i < gHandles.size(); ++i)
    if (gHandles[i] == H) return "H" + std::to_string(i + 1);
  return H ? "an unknown handle" : "null";
}

// Gives a new handle the next number. A value returned again keeps its first name, which is why
// the log and both sources are H1 in the test. The text compared here must stay the same as the
// one in Handle, or no handle would ever be added.
std::string Returned(TEventLogApi::THandle H) {
  if (H && Handle(H) == "an unknown handle") gHandles.push_back(H);
  return Handle(H);
}

// Null gives the bare word null and an empty string gives a pair of quotes, so the two stay
// distinct in a recorded line.
std::string Text(const wchar_t* S) { return S ? "\"" + kwlog::vcl::ToUtf8(S) + "\"" : "null"; }

// Records Line with the call's result; a failure adds the last error, which stays as it was.
int Recorded(const std::string& Line, int Result) {
  // Read before the line is built, because the allocations below may change the last error.
  const DWORD error = GetLastError();
  gCalls.push_back(Line + " -> " + std::to_string(Result) +
                   (Result ? "" : ", error " + std::to_string(error)));
  // The component must find the error of the call itself: the test expects ReadEvent to report
  // ERROR_HANDLE_EOF, which is 38.
  SetLastError(error);
  return Result;
}

TEventLogApi::THandle __stdcall Open(const wchar_t* Server, const wchar_t* Log) {
  TEventLogApi::THandle h = SystemEventLogApi().OpenEventLogW(Server, Log);
  // Returned rather than Handle, since this is where a handle is first seen. The result is no int,
  // so Recorded is not used and a failure would show as null without its error.
  gCalls.push_back("OpenEventLogW(" + Text(Server) + ", " + Text(Log) + ") -> " + Returned(h));
  return h;
}

int __stdcall Close(TEventLogApi::THandle H) {
  return Recorded("CloseEventLog(" + Handle(H) + ")", SystemEventLogApi().CloseEventLog(H));
}

int __stdcall Count(TEventLogApi::THandle H, unsigned long* Records) {
  // A statement of its own, because Records is filled by the call and the text reads it. As two
  // arguments of Recorded, their order would be unspecified.
  const int ok = SystemEventLogApi().GetNumberOfEventLogRecords(H, Records);
  return Recorded("GetNumberOfEventLogRecords(" + Handle(H) + ") = " + std::to_string(*Records),
                  ok);
}

int __stdcall Oldest(TEventLogApi::THandle H, unsigned long* Number) {
  const int ok = SystemEventLogApi().GetOldestEventLogRecord(H, Number);
  return Recorded("GetOldestEventLogRecord(" + Handle(H) + ") = " + std::to_string(*Number), ok);
}

int __stdcall Read(TEventLogApi::THandle H, unsigned long Flags, unsigned long Number, void* Buffer,
                   unsigned long Size, unsigned long* BytesRead, unsigned long* Needed) {
  const int ok =
      SystemEventLogApi().ReadEventLogW(H, Flags, Number, Buffer, Size, BytesRead, Needed);
  // Needed is dereferenced, so the caller must pass a valid pointer even for a call that only asks
  // for the size. BytesRead is passed on but not recorded.
  return Recorded("ReadEventLogW(" + Handle(H) + ", flags " + std::to_string(Flags) + ", record " +
                      std::to_string(Number) + ", " + std::to_string(Size) + " bytes) needs " +
                      std::to_string(*Needed),
                  ok);
}

TEventLogApi::THandle __stdcall Register(const wchar_t* Server, const wchar_t* Source) {
  TEventLogApi::THandle h = SystemEventLogApi().RegisterEventSourceW(Server, Source);
  gCalls.push_back("RegisterEventSourceW(" + Text(Server) + ", " + Text(Source) + ") -> " +
                   Returned(h));
  return h;
}

int __stdcall Report(TEventLogApi::THandle H, std::uint16_t Type, std::uint16_t Category,
                     unsigned long EventID, void* Sid, std::uint16_t NumStrings,
                     unsigned long DataSize, const wchar_t** Strings, void* Data) {
  // Sid and Data are recorded only as set or null, since an address would differ between runs and
  // could not be compared with a fixed text.
  std::string line = "ReportEventW(" + Handle(H) + ", type " + std::to_string(Type) +
                     ", category " + std::to_string(Category) + ", id " + std::to_string(EventID) +
                     ", sid " + (Sid ? "set" : "null") + ", " + std::to_string(NumStrings) +
                     " strings";
  for (std::uint16_t i = 0; i < NumStrings; ++i) line += " " + Text(Strings[i]);
  line += ", " + std::to_string(DataSize) + " bytes, data " + (Data ? "set" : "null") + ")";
  return Recorded(line, SystemEventLogApi().ReportEventW(H, Type, Category, EventID, Sid,
                                                         NumStrings, DataSize, Strings, Data));
}

int __stdcall Deregister(TEventLogApi::THandle H) {
  return Recorded("DeregisterEventSource(" + Handle(H) + ")",
                  SystemEventLogApi().DeregisterEventSource(H));
}

// Filled by position, so the order must match the fields of TEventLogApi. The functions call
// through SystemEventLogApi() and not through the installed table, so they do not end up calling
// themselves.
const TEventLogApi kRecording = {Open, Close, Count, Oldest, Read, Register, Report, Deregister};

TEST(WineEventLog, EveryCallReachesWinesFunctionsWithTheComponentsArguments) {
  gCalls.clear();
  gHandles.clear();
  const TEventLogApi* before = kwlog::eventlog::SetEventLogApi(&kRecording);
  // Declared before log and so destroyed after it: whatever log calls while it is destroyed still
  // goes through kRecording. It also runs when the ASSERT below leaves the test early.
  kwlog::vcl::TScopeExit restore([before] { kwlog::eventlog::SetEventLogApi(before); });
  kwlog::vcl::TOwned<kwlog::TKwNTEventLog> log(
      kwlog::vcl::TComponent::New<kwlog::TKwNTEventLog>(nullptr));
  log->SetSource(L"KwLogTests");
  ASSERT_NO_THROW(log->Open());
  EXPECT_TRUE(log->Active());
  EXPECT_EQ(log->EventCount(), 0u);
  // The category is 16 bits wide, so 0x12345 arrives as 0x2345, which is 9029. The id keeps all 32
  // bits: 0xC0000001 is 3221225473.
  log->WriteToEventLog(L"from the tests", EVENTLOG_INFORMATION_TYPE, 0x12345, 0xC0000001);
  // Longer than the component passes on: of the 600 characters, 511 reach ReportEventW.
  log->WriteToEventLog(std::wstring(600, L'x'), EVENTLOG_WARNING_TYPE, 7, 2);
  // The log counts no records, so even index 0 is past the end. The read that asks for the size
  // with 0 bytes fails, and its error reaches the caller.
  EXPECT_EQ(kwtest::Win32ErrorOf([&] { log->ReadEvent(0); }), unsigned{ERROR_HANDLE_EOF});
  EXPECT_EQ(log->EventSource(), L"");
  log->Close();
  EXPECT_FALSE(log->Active());

  // Wine hands out one fixed handle for a log and for a source alike.
  const std::string x511 = "\"" + std::string(511, 'x') + "\"";
  // Compared as a whole, so an extra, absent or reordered call fails the test. Each report
  // registers and deregisters a source of its own. Flags 6 is EVENTLOG_SEEK_READ (2) with
  // EVENTLOG_FORWARDS_READ (4).
  const std::vector<std::string> expected = {
      "OpenEventLogW(null, \"Application\") -> H1",
      "GetNumberOfEventLogRecords(H1) = 0 -> 1",
      "RegisterEventSourceW(null, \"KwLogTests\") -> H1",
      "ReportEventW(H1, type 4, category 9029, id 3221225473, sid null, 1 strings "
      "\"from the tests\", 0 bytes, data null) -> 1",
      "DeregisterEventSource(H1) -> 1",
      "RegisterEventSourceW(null, \"KwLogTests\") -> H1",
      "ReportEventW(H1, type 2, category 7, id 2, sid null, 1 strings " + x511 +
          ", 0 bytes, data null) -> 1",
      "DeregisterEventSource(H1) -> 1",
      "GetOldestEventLogRecord(H1) = 0 -> 1",
      "ReadEventLogW(H1, flags 6, record 0, 0 bytes) needs 0 -> 0, error 38",
      "CloseEventLog(H1) -> 1",
  };
  EXPECT_EQ(gCalls, expected);
}

}  // namespace
