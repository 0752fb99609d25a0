// Run-time resolution of the event-log functions and the replaceable table.
#include "src/eventlog/EventLogApi.h"

#include <windows.h>

#include "platform/rtl/Modules.h"

namespace kwlog::eventlog {

namespace {

// F is deduced from the slot, so the signature comes from TEventLogApi; that Name belongs to the
// slot is not checked by the compiler.
template <class F>
void Resolve(const vcl::TModule& Module, const char* Name, F*& Slot) {
  Slot = Module.Proc<F>(Name);
}

// advapi32.dll stays loaded for the process's lifetime: the table points into it.
TEventLogApi LoadSystemApi() {
  static const vcl::TModule advapi(L"advapi32.dll");
  TEventLogApi api{};
  Resolve(advapi, "OpenEventLogW", api.OpenEventLogW);
  Resolve(advapi, "CloseEventLog", api.CloseEventLog);
  Resolve(advapi, "GetNumberOfEventLogRecords", api.GetNumberOfEventLogRecords);
  Resolve(advapi, "GetOldestEventLogRecord", api.GetOldestEventLogRecord);
  Resolve(advapi, "ReadEventLogW", api.ReadEventLogW);
  Resolve(advapi, "RegisterEventSourceW", api.RegisterEventSourceW);
  Resolve(advapi, "ReportEventW", api.ReportEventW);
  Resolve(advapi, "DeregisterEventSource", api.DeregisterEventSource);
  return api;
}

const TEventLogApi* gInstalled = nullptr;

}  // namespace

const TEventLogApi& SystemEventLogApi() {
  static const TEventLogApi api = LoadSystemApi();
  return api;
}

const TEventLogApi& EventLogApi() { return gInstalled ? *gInstalled : SystemEventLogApi(); }

const TEventLogApi* SetEventLogApi(const TEventLogApi* Api) {
  // Answers with the system's table instead of null when none was installed, so a caller can pass
  // the result back later to restore the earlier state. Installing that table has the same effect
  // as null.
  const TEventLogApi* before = gInstalled ? gInstalled : &SystemEventLogApi();
  gInstalled = Api;
  return before;
}

}  // namespace kwlog::eventlog
