// The advapi32 event-log functions, reached through one table that is filled from the
// system at run time and that a test may replace with an event log of its own.
#pragma once

#include <cstdint>

namespace kwlog::eventlog {

/// The event-log functions the component calls, with their Win32 signatures (HANDLE as
/// void*, DWORD as unsigned long, BOOL as int). A function the system lacks is null.
struct TEventLogApi {
  using THandle = void*;
  THandle(__stdcall* OpenEventLogW)(const wchar_t* lpUNCServerName, const wchar_t* lpSourceName);
  int(__stdcall* CloseEventLog)(THandle hEventLog);
  int(__stdcall* GetNumberOfEventLogRecords)(THandle hEventLog, unsigned long* NumberOfRecords);
  int(__stdcall* GetOldestEventLogRecord)(THandle hEventLog, unsigned long* OldestRecord);
  int(__stdcall* ReadEventLogW)(THandle hEventLog, unsigned long dwReadFlags,
                                unsigned long dwRecordOffset, void* lpBuffer,
                                unsigned long nNumberOfBytesToRead, unsigned long* pnBytesRead,
                                unsigned long* pnMinNumberOfBytesNeeded);
  THandle(__stdcall* RegisterEventSourceW)(const wchar_t* lpUNCServerName,
                                           const wchar_t* lpSourceName);
  int(__stdcall* ReportEventW)(THandle hEventLog, std::uint16_t wType, std::uint16_t wCategory,
                               unsigned long dwEventID, void* lpUserSid, std::uint16_t wNumStrings,
                               unsigned long dwDataSize, const wchar_t** lpStrings,
                               void* lpRawData);
  int(__stdcall* DeregisterEventSource)(THandle hEventLog);
};

/// The table in use: the system's unless a test installed another.
const TEventLogApi& EventLogApi();
/// The system's functions, resolved from advapi32.dll on first use.
const TEventLogApi& SystemEventLogApi();
/// Installs Api (null restores the system's) and returns the table used before. Api must
/// outlive its use.
const TEventLogApi* SetEventLogApi(const TEventLogApi* Api);

}  // namespace kwlog::eventlog
