// An in-process event log behind the component's event-log function table, for tests
// under Wine, whose event log service stores nothing. It keeps the contract the component
// relies on: records in the EVENTLOGRECORD layout, record numbers from a chosen first one,
// ERROR_INSUFFICIENT_BUFFER with the size needed, ERROR_HANDLE_EOF beyond the newest
// record, reported events stored and read back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "src/eventlog/EventLogApi.h"

namespace kwtest {

/// What a record holds; the fake lays it out.
struct TFakeRecord {
  std::wstring Source;
  std::wstring Computer = L"KWTESTPC";
  std::uint32_t TimeGenerated = 0;
  std::uint32_t EventID = 0;
  std::uint16_t EventType = 4;
  std::uint16_t Category = 0;
  std::vector<std::wstring> Strings;
  /// SID bytes; empty for a record without a user SID.
  std::vector<std::uint8_t> Sid;
};

/// Calls made to each function since the fake was installed.
struct TFakeCalls {
  int OpenEventLogW = 0;
  int CloseEventLog = 0;
  int GetNumberOfEventLogRecords = 0;
  int GetOldestEventLogRecord = 0;
  int ReadEventLogW = 0;
  int RegisterEventSourceW = 0;
  int ReportEventW = 0;
  int DeregisterEventSource = 0;
};

/// The EVENTLOGRECORD bytes of Record: fixed part, source and computer name, SID, strings,
/// padding to four bytes and the closing length.
std::vector<std::uint8_t> BuildEventRecord(const TFakeRecord& Record, std::uint32_t RecordNumber);

/// Installs itself as the component's event-log functions for its lifetime (one at a time)
/// and puts the table used before back when destroyed. Only the local computer (an empty
/// or null server name) exists: any other server fails with RPC_S_SERVER_UNAVAILABLE.
class TFakeEventLog {
 public:
  TFakeEventLog();
  ~TFakeEventLog();
  TFakeEventLog(const TFakeEventLog&) = delete;
  TFakeEventLog& operator=(const TFakeEventLog&) = delete;

  /// The table that routes to this log; for tests that change one of its functions.
  const kwlog::eventlog::TEventLogApi& Api() const { return FApi; }
  /// Installs a changed copy of Api() instead (e.g. with a function missing).
  void Install(const kwlog::eventlog::TEventLogApi& Api);

  /// Record number of the oldest record of each log (default 1001).
  void SetFirstRecordNumber(std::uint32_t Number) { FFirstNumber = Number; }
  /// Appends a record to Log (logs exist as soon as they are named; names ignore case).
  void Add(const std::wstring& Log, const TFakeRecord& Record);
  /// The log a source reports to; unmapped sources report to "Application".
  void MapSource(const std::wstring& Source, const std::wstring& Log);
  /// RegisterEventSourceW fails with ERROR_ACCESS_DENIED for this source name.
  void FailRegisterFor(const std::wstring& Source) { FFailingSource = Source; }
  /// GetNumberOfEventLogRecords fails with ERROR_INVALID_HANDLE while set.
  void SetCountFails(bool Fails) { FCountFails = Fails; }
  const TFakeCalls& Calls() const { return FCalls; }
  /// The records of Log, laid out.
  const std::vector<std::vector<std::uint8_t>>& Records(const std::wstring& Log);

  // The functions behind the table.
  void* Open(const wchar_t* Server, const wchar_t* Log, bool AsSource);
  int CloseHandle(void* Handle, bool AsSource);
  int Count(void* Handle, unsigned long* Records);
  int Oldest(void* Handle, unsigned long* Number);
  int Read(void* Handle, unsigned long Flags, unsigned long Number, void* Buffer,
           unsigned long Size, unsigned long* Read, unsigned long* Needed);
  int Report(void* Handle, std::uint16_t Type, std::uint16_t Category, unsigned long EventID,
             void* Sid, std::uint16_t NumStrings, const wchar_t** Strings);
  TFakeCalls& MutableCalls() { return FCalls; }

 private:
  struct THandleEntry {
    std::wstring Log;  ///< the log read, or the source registered
    bool AsSource;
    bool Open;
  };
  static std::wstring Key(const std::wstring& Name);
  THandleEntry* Entry(void* Handle, bool AsSource);

  kwlog::eventlog::TEventLogApi FApi{};
  const kwlog::eventlog::TEventLogApi* FBefore = nullptr;
  kwlog::eventlog::TEventLogApi FInstalled{};
  std::map<std::wstring, std::vector<std::vector<std::uint8_t>>> FLogs;
  std::map<std::wstring, std::wstring> FSourceLogs;
  std::vector<THandleEntry> FHandles;
  std::optional<std::wstring> FFailingSource;
  std::uint32_t FFirstNumber = 1001;
  bool FCountFails = false;
  TFakeCalls FCalls;
};

}  // namespace kwtest
