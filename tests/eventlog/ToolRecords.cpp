/*
 * Fills the System log by altering one record between additions, so a field not set again carries
 * over from the record before.
 */
#include "tests/eventlog/ToolRecords.h"

#include <windows.h>

#include "tests/support/eventlog/FakeEventLog.h"

namespace kwtest {

void AddToolRecords(TFakeEventLog& Log) {
  TFakeRecord r;
  r.Source = L"KwToolSource";
  r.TimeGenerated = 1798329600;
  r.EventID = 2;
  r.Strings = {L"C:", L"D:"};
  Log.Add(L"System", r);
  // 3661 s is 1 h 1 min 1 s; the last three records share this time.
  r.TimeGenerated += 3661;
  r.EventID = 0xC0000003;
  r.EventType = EVENTLOG_ERROR_TYPE;
  r.Strings = {L"E:"};
  Log.Add(L"System", r);
  r.EventID = 8;
  r.EventType = EVENTLOG_WARNING_TYPE;
  r.Strings = {L"5", L"3"};
  Log.Add(L"System", r);
  r.Source = L"KwUnknownSource";
  r.EventID = 0xC0000003;
  r.EventType = EVENTLOG_AUDIT_FAILURE;
  r.Strings = {L"one", L"Z\u00FCrich"};
  Log.Add(L"System", r);
}

}  // namespace kwtest
