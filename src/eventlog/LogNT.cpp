// The event log component: open and close, record reads, the record's fields, writes.
#include "src/eventlog/LogNT.h"

#include <windows.h>

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "src/eventlog/EventLogApi.h"
#include "src/eventlog/EventMessage.h"
#include "src/eventlog/EventRecord.h"

namespace kwlog {

namespace {

using eventlog::EventLogApi;
using eventlog::TEventLogApi;

// With the seek flag the service reads the record whose number is passed, instead of going on from
// the last read.
constexpr DWORD kSeekForwards = EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ;
constexpr std::size_t kWriteBufferChars = 512;
// 1970-01-01 as a date-time.
constexpr vcl::TDateTime kUnixEpoch = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// Turns a missing system function into an exception, so OpenHandle and SeekRecord can call the
// result without a null test. Counting, closing and writing test the pointers themselves and raise
// nothing.
template <class F>
F Require(F Function, const wchar_t* Name) {
  if (!Function) throw vcl::EOSError(vcl::String(L"The system has no event log function ") + Name);
  return Function;
}

// An empty server name addresses the local computer.
const wchar_t* ServerArgument(const vcl::String& Server) {
  return Server.empty() ? nullptr : Server.c_str();
}

TEventLogApi::THandle AsHandle(std::uintptr_t Handle) {
  return reinterpret_cast<TEventLogApi::THandle>(Handle);
}

}  // namespace

// The log name is set in the field directly, not through SetLog, so nothing is closed or reopened
// here.
void TKwNTEventLog::Create(vcl::TComponent* AOwner) {
  TKwLogBase::Create(AOwner);
  FLog = L"Application";
  FSource.clear();
}

// Inside a destructor the virtual call made by Close reaches this class's SetActive, which still
// releases the handle.
TKwNTEventLog::~TKwNTEventLog() { Close(); }

// The handle work comes before the base call: when OpenHandle raises, the flag has not changed and
// the component stays inactive. The early return keeps a second Open from overwriting a handle in
// use.
void TKwNTEventLog::SetActive(bool Value) {
  if (Value == Active()) return;
  if (!ComponentState().Contains(vcl::csDesigning)) {
    if (Value)
      OpenHandle();
    else
      CloseHandle();
  }
  TKwLogBase::SetActive(Value);
}

void TKwNTEventLog::OpenHandle() {
  auto open = Require(EventLogApi().OpenEventLogW, L"OpenEventLogW");
  SetLastError(ERROR_SUCCESS);
  FHandle = reinterpret_cast<std::uintptr_t>(open(ServerArgument(FServer), FLog.c_str()));
  if (FHandle == 0) vcl::RaiseLastWin32Error();
  DropRecord();
}

void TKwNTEventLog::CloseHandle() {
  const auto close = EventLogApi().CloseEventLog;
  if (FHandle != 0 && close) close(AsHandle(FHandle));
  FHandle = 0;
  // Swapping with an empty vector gives the memory back, while the clear in DropRecord keeps it
  // for the next read.
  std::vector<std::uint8_t>().swap(FCurrentRecord);
  FCurrentRecordNo = kNoRecord;
}

// When the reopening raises, Field already holds the new value and the log stays closed. Closing
// also drops the record held, so FLog names the log that a held record came from.
void TKwNTEventLog::ChangeSetting(vcl::String& Field, const vcl::String& Value) {
  if (Value == Field) return;
  const bool wasActive = Active();
  SetActive(false);
  Field = Value;
  SetActive(wasActive);
}

void TKwNTEventLog::SetServer(const vcl::String& Value) { ChangeSetting(FServer, Value); }
void TKwNTEventLog::SetSource(const vcl::String& Value) { ChangeSetting(FSource, Value); }
void TKwNTEventLog::SetLog(const vcl::String& Value) { ChangeSetting(FLog, Value); }

std::uint32_t TKwNTEventLog::EventCount() const {
  const auto count = EventLogApi().GetNumberOfEventLogRecords;
  unsigned long records = 0;
  if (!Active() || !count || !count(AsHandle(FHandle), &records)) return 0;
  return records;
}

void TKwNTEventLog::ReadEvent(std::uint32_t n) {
  if (!RecordHeld() || FCurrentRecordNo != static_cast<std::int32_t>(n)) SeekRecord(n);
}

void TKwNTEventLog::DropRecord() {
  FCurrentRecord.clear();
  FCurrentRecordNo = kNoRecord;
}

// Reads in two steps, first the record's size, then its bytes. The old record is dropped first and
// the new number stored last, so an exception on the way leaves no record held.
void TKwNTEventLog::SeekRecord(std::uint32_t n) {
  DropRecord();
  const TEventLogApi& api = EventLogApi();
  auto oldest = Require(api.GetOldestEventLogRecord, L"GetOldestEventLogRecord");
  auto read = Require(api.ReadEventLogW, L"ReadEventLogW");
  unsigned long number = 0;
  SetLastError(ERROR_SUCCESS);
  if (!oldest(AsHandle(FHandle), &number)) vcl::RaiseLastWin32Error();
  // The service numbers records absolutely and the oldest need not be 1: with the oldest at 101,
  // position 4 is record 105.
  number += n;

  std::uint8_t probe = 0;
  unsigned long bytesRead = 0, needed = 0;
  SetLastError(ERROR_SUCCESS);
  // A buffer of 0 bytes is meant to fail with ERROR_INSUFFICIENT_BUFFER, which leaves the record's
  // size in needed. Any other outcome raises.
  if (read(AsHandle(FHandle), kSeekForwards, number, &probe, 0, &bytesRead, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    vcl::RaiseLastWin32Error();

  // The buffer is exactly one record long, so the read cannot append the records that follow.
  FCurrentRecord.resize(needed);
  if (!read(AsHandle(FHandle), kSeekForwards, number, FCurrentRecord.data(), needed, &bytesRead,
            &needed)) {
    FCurrentRecord.clear();
    vcl::RaiseLastWin32Error();
  }
  FCurrentRecordNo = static_cast<std::int32_t>(n);
}

namespace {

// With no record held the view is null and its fields read as empty or 0, which spares the getters
// a check of their own. The view borrows the vector's bytes and must not outlive them.
eventlog::TEventRecordView ViewOf(bool Held, const std::vector<std::uint8_t>& Record) {
  return Held ? eventlog::TEventRecordView(Record.data(), Record.size())
              : eventlog::TEventRecordView(nullptr, 0);
}

}  // namespace

vcl::String TKwNTEventLog::EventSource() const {
  return ViewOf(RecordHeld(), FCurrentRecord).SourceName();
}

vcl::String TKwNTEventLog::EventComputer() const {
  return ViewOf(RecordHeld(), FCurrentRecord).ComputerName();
}

std::uint32_t TKwNTEventLog::EventID() const {
  return ViewOf(RecordHeld(), FCurrentRecord).EventID();
}

std::uint32_t TKwNTEventLog::EventStringCount() const {
  return ViewOf(RecordHeld(), FCurrentRecord).NumStrings();
}

const void* TKwNTEventLog::EventSID() const {
  return ViewOf(RecordHeld(), FCurrentRecord).UserSid();
}

std::uint16_t TKwNTEventLog::EventType() const {
  return ViewOf(RecordHeld(), FCurrentRecord).EventType();
}

vcl::TDateTime TKwNTEventLog::EventTime() const {
  // Without this test the 0 seconds of an empty view would give 25569, the first day of 1970,
  // instead of 0.
  if (!RecordHeld()) return 0;
  // For example, 129600 seconds are 1.5 days and give 25570.5, noon on 2 January 1970.
  return kUnixEpoch + ViewOf(true, FCurrentRecord).TimeGenerated() / kSecondsPerDay;
}

vcl::String TKwNTEventLog::GetEventString(std::uint32_t Index) const {
  return ViewOf(RecordHeld(), FCurrentRecord).InsertionString(Index);
}

vcl::String TKwNTEventLog::EventMessageText() const {
  if (!RecordHeld()) return {};
  const eventlog::TEventRecordView record = ViewOf(true, FCurrentRecord);
  const vcl::String files = eventlog::ReadEventMessageFiles(FLog, record.SourceName());
  return eventlog::FormatEventMessage(eventlog::SplitMessageFiles(files), record.EventID(),
                                      record.InsertionStrings());
}

// Registers a source handle of its own for each call and never touches FHandle or the record held.
void TKwNTEventLog::WriteToEventLog(const vcl::String& Value, std::uint16_t EventType,
                                    std::uint32_t Category, std::uint32_t EventID) {
  const TEventLogApi& api = EventLogApi();
  // All three functions are checked before registering, so a source handle once obtained can also
  // be released.
  if (!api.RegisterEventSourceW || !api.ReportEventW || !api.DeregisterEventSource) return;
  TEventLogApi::THandle source = api.RegisterEventSourceW(ServerArgument(FServer), FSource.c_str());
  if (!source) return;
  wchar_t buffer[kWriteBufferChars] = {};
  // At most 511 characters are copied into the zero-filled buffer, so its last element stays the
  // terminator.
  const std::size_t length = std::min(Value.size(), kWriteBufferChars - 1);
  std::copy_n(Value.data(), length, buffer);
  const wchar_t* strings[] = {buffer};
  api.ReportEventW(source, EventType, static_cast<std::uint16_t>(Category & 0xFFFF), EventID,
                   nullptr, 1, 0, strings, nullptr);
  api.DeregisterEventSource(source);
}

void TKwNTEventLog::Publish(vcl::TPublisher<TKwNTEventLog>& p) {
  using T = TKwNTEventLog;
  // Values are read from the field but stored through the setter, so assigning one to an open log
  // reopens it.
  p.String(L"Server", &T::FServer, &T::SetServer);
  p.String(L"Source", &T::FSource, &T::SetSource);
  p.String(L"Log", &T::FLog, &T::SetLog);
}

}  // namespace kwlog

KW_REGISTER_CLASS(kwlog::TKwNTEventLog, kwlog::TKwLogBase)
