// The in-process event log: record layout, handles and the functions behind the table.
#include "tests/support/eventlog/FakeEventLog.h"

#include <windows.h>

#include <cstring>
#include <ctime>
#include <cwctype>
#include <stdexcept>

namespace kwtest {

namespace {

using kwlog::eventlog::TEventLogApi;

// Imitates the Windows event log in memory behind the component's function table. The table's
// plain functions carry no object, so they count the call and pass it to the log in gLog, which
// the constructor sets and the destructor clears. Opening a log or registering a source yields a
// handle that later calls look up through Entry. Report turns its arguments into a TFakeRecord,
// which Add lays out as the bytes that Read later copies out. Failures return FALSE or null with
// the last error set.
TFakeEventLog* gLog = nullptr;

void PutDword(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

void PutWord(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// Writes each character low byte first, then a two-byte terminator, so even an empty text takes up
// two bytes and the text after it can still be found.
void AppendText(std::vector<std::uint8_t>& b, const std::wstring& text) {
  for (wchar_t c : text) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
  b.push_back(0);
  b.push_back(0);
}

void PadToDword(std::vector<std::uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}

// The functions of the table, each counted and handed to the installed log.
HANDLE __stdcall FakeOpen(const wchar_t* Server, const wchar_t* Log) {
  ++gLog->MutableCalls().OpenEventLogW;
  return gLog->Open(Server, Log, false);
}
BOOL __stdcall FakeClose(HANDLE Handle) {
  ++gLog->MutableCalls().CloseEventLog;
  return gLog->CloseHandle(Handle, false);
}
BOOL __stdcall FakeCount(HANDLE Handle, DWORD* Records) {
  ++gLog->MutableCalls().GetNumberOfEventLogRecords;
  return gLog->Count(Handle, Records);
}
BOOL __stdcall FakeOldest(HANDLE Handle, DWORD* Number) {
  ++gLog->MutableCalls().GetOldestEventLogRecord;
  return gLog->Oldest(Handle, Number);
}
BOOL __stdcall FakeRead(HANDLE Handle, DWORD Flags, DWORD Number, void* Buffer, DWORD Size,
                        DWORD* Read, DWORD* Needed) {
  ++gLog->MutableCalls().ReadEventLogW;
  return gLog->Read(Handle, Flags, Number, Buffer, Size, Read, Needed);
}
HANDLE __stdcall FakeRegister(const wchar_t* Server, const wchar_t* Source) {
  ++gLog->MutableCalls().RegisterEventSourceW;
  return gLog->Open(Server, Source, true);
}
// The unnamed arguments are the raw data's size and pointer; they are dropped, so a stored record
// has a data length of 0.
BOOL __stdcall FakeReport(HANDLE Handle, WORD Type, WORD Category, DWORD EventID, void* Sid,
                          WORD NumStrings, DWORD, const wchar_t** Strings, void*) {
  ++gLog->MutableCalls().ReportEventW;
  return gLog->Report(Handle, Type, Category, EventID, Sid, NumStrings, Strings);
}
BOOL __stdcall FakeDeregister(HANDLE Handle) {
  ++gLog->MutableCalls().DeregisterEventSource;
  return gLog->CloseHandle(Handle, true);
}

}  // namespace

// Appends the variable parts behind the 56-byte fixed part, noting their offsets, and fills in the
// fixed part last, when the total is known. With source "App", computer "KWTESTPC", no SID and one
// string "ab", the names end at 82 and are padded to 84, SID and string offset are both 84, the
// data offset is 90, padding leads to 92 and the closing length makes 96.
std::vector<std::uint8_t> BuildEventRecord(const TFakeRecord& Record, std::uint32_t RecordNumber) {
  std::vector<std::uint8_t> b(56, 0);
  AppendText(b, Record.Source);
  AppendText(b, Record.Computer);
  PadToDword(b);
  const std::size_t sidOffset = b.size();
  b.insert(b.end(), Record.Sid.begin(), Record.Sid.end());
  const std::size_t stringOffset = b.size();
  for (const std::wstring& s : Record.Strings) AppendText(b, s);
  const std::size_t dataOffset = b.size();
  PadToDword(b);
  b.resize(b.size() + 4);
  const auto length = static_cast<std::uint32_t>(b.size());
  PutDword(b, 0, length);
  PutDword(b, 4, 0x654c664c);  // "LfLe"
  PutDword(b, 8, RecordNumber);
  PutDword(b, 12, Record.TimeGenerated);
  PutDword(b, 16, Record.TimeGenerated);
  PutDword(b, 20, Record.EventID);
  PutWord(b, 24, Record.EventType);
  PutWord(b, 26, static_cast<std::uint16_t>(Record.Strings.size()));
  PutWord(b, 28, Record.Category);
  PutDword(b, 36, static_cast<std::uint32_t>(stringOffset));
  PutDword(b, 40, static_cast<std::uint32_t>(Record.Sid.size()));
  PutDword(b, 44, static_cast<std::uint32_t>(sidOffset));
  PutDword(b, 48, 0);
  PutDword(b, 52, static_cast<std::uint32_t>(dataOffset));
  PutDword(b, length - 4, length);
  return b;
}

TFakeEventLog::TFakeEventLog() {
  // Thrown before anything is changed, so the log already installed keeps working.
  if (gLog) throw std::logic_error("one fake event log at a time");
  gLog = this;
  FApi.OpenEventLogW = FakeOpen;
  FApi.CloseEventLog = FakeClose;
  FApi.GetNumberOfEventLogRecords = FakeCount;
  FApi.GetOldestEventLogRecord = FakeOldest;
  FApi.ReadEventLogW = FakeRead;
  FApi.RegisterEventSourceW = FakeRegister;
  FApi.ReportEventW = FakeReport;
  FApi.DeregisterEventSource = FakeDeregister;
  FBefore = kwlog::eventlog::SetEventLogApi(&FApi);
}

TFakeEventLog::~TFakeEventLog() {
  // The old table goes back first: the functions of this one use gLog and must not be reachable
  // once it is null.
  kwlog::eventlog::SetEventLogApi(FBefore);
  gLog = nullptr;
}

void TFakeEventLog::Install(const TEventLogApi& Api) {
  // Kept in a member so that the pointer handed over outlives the caller's table. FBefore is left
  // alone, so the destructor still restores the table from before the fake.
  FInstalled = Api;
  kwlog::eventlog::SetEventLogApi(&FInstalled);
}

std::wstring TFakeEventLog::Key(const std::wstring& Name) {
  std::wstring key = Name;
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  return key;
}

void TFakeEventLog::Add(const std::wstring& Log, const TFakeRecord& Record) {
  auto& records = FLogs[Key(Log)];
  // The number is fixed here from the count so far: with first number 1001 and two records stored,
  // the next is 1003. SetFirstRecordNumber therefore has to come before the first Add.
  records.push_back(
      BuildEventRecord(Record, FFirstNumber + static_cast<std::uint32_t>(records.size())));
}

void TFakeEventLog::MapSource(const std::wstring& Source, const std::wstring& Log) {
  FSourceLogs[Key(Source)] = Log;
}

const std::vector<std::vector<std::uint8_t>>& TFakeEventLog::Records(const std::wstring& Log) {
  return FLogs[Key(Log)];
}

TFakeEventLog::THandleEntry* TFakeEventLog::Entry(void* Handle, bool AsSource) {
  const auto index = reinterpret_cast<std::uintptr_t>(Handle);
  // Handles are positions in FHandles plus one, so null is never valid. Closed entries stay in
  // place, so an old handle keeps failing instead of reaching a later entry. Log handles are
  // refused where a source handle is needed, and the reverse.
  if (index == 0 || index > FHandles.size() || !FHandles[index - 1].Open ||
      FHandles[index - 1].AsSource != AsSource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &FHandles[index - 1];
}

void* TFakeEventLog::Open(const wchar_t* Server, const wchar_t* Name, bool AsSource) {
  if (Server && *Server) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  const std::wstring name = Name ? Name : L"";
  // With no failing source chosen the optional is empty and equals no name. Unlike log names, this
  // one is compared with case.
  if (AsSource && FFailingSource == name) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  FHandles.push_back({name, AsSource, true});
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(FHandles.size()));
}

int TFakeEventLog::CloseHandle(void* Handle, bool AsSource) {
  THandleEntry* entry = Entry(Handle, AsSource);
  if (!entry) return FALSE;
  entry->Open = false;
  return TRUE;
}

int TFakeEventLog::Count(void* Handle, unsigned long* Records) {
  THandleEntry* entry = Entry(Handle, false);
  if (!entry) return FALSE;
  if (FCountFails) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *Records = static_cast<unsigned long>(FLogs[Key(entry->Log)].size());
  return TRUE;
}

int TFakeEventLog::Oldest(void* Handle, unsigned long* Number) {
  if (!Entry(Handle, false)) return FALSE;
  *Number = FFirstNumber;
  return TRUE;
}

int TFakeEventLog::Read(void* Handle, unsigned long Flags, unsigned long Number, void* Buffer,
                        unsigned long Size, unsigned long* Read, unsigned long* Needed) {
  THandleEntry* entry = Entry(Handle, false);
  if (!entry) return FALSE;
  if (Flags != (EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ) || !Buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& records = FLogs[Key(entry->Log)];
  // The lower bound is tested first because the unsigned subtraction would wrap. With first number
  // 1001 and three records, 1001 to 1003 are accepted and 1004 is past the end.
  if (Number < FFirstNumber || Number - FFirstNumber >= records.size()) {
    SetLastError(ERROR_HANDLE_EOF);
    return FALSE;
  }
  // As the service does: as many whole records from Number on as fit.
  unsigned long used = 0;
  for (std::size_t i = Number - FFirstNumber; i < records.size(); ++i) {
    if (records[i].size() > Size - used) break;
    std::memcpy(static_cast<std::uint8_t*>(Buffer) + used, records[i].data(), records[i].size());
    used += static_cast<unsigned long>(records[i].size());
  }
  // No record has zero bytes, so zero here means that the first one did not fit. Records of 96, 96
  // and 120 bytes give 192 bytes in a 200-byte buffer; a 50-byte buffer gives this error and 96 as
  // the size needed.
  if (used == 0) {
    *Needed = static_cast<unsigned long>(records[Number - FFirstNumber].size());
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *Read = used;
  *Needed = 0;
  return TRUE;
}

int TFakeEventLog::Report(void* Handle, std::uint16_t Type, std::uint16_t Category,
                          unsigned long EventID, void* Sid, std::uint16_t NumStrings,
                          const wchar_t** Strings) {
  THandleEntry* entry = Entry(Handle, true);
  if (!entry) return FALSE;
  TFakeRecord record;
  record.Source = entry->Log;
  record.TimeGenerated = static_cast<std::uint32_t>(std::time(nullptr));
  record.EventID = EventID;
  record.EventType = Type;
  record.Category = Category;
  for (std::uint16_t i = 0; i < NumStrings; ++i) record.Strings.emplace_back(Strings[i]);
  if (Sid) {
    const auto* bytes = static_cast<const std::uint8_t*>(Sid);
    record.Sid.assign(bytes, bytes + GetLengthSid(Sid));
  }
  auto mapped = FSourceLogs.find(Key(entry->Log));
  Add(mapped == FSourceLogs.end() ? L"Application" : mapped->second, record);
  return TRUE;
}

}  // namespace kwtest
