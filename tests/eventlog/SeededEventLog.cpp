// Linked with kweventlog's own main: the program as it is built, over the in-process event
// log holding the tool tests' records, since Wine's event log service stores none. The log
// is installed before main runs and stays for the program's lifetime.
#include "tests/eventlog/ToolRecords.h"
#include "tests/support/eventlog/FakeEventLog.h"

namespace {

struct TSeededLog {
  TSeededLog() { kwtest::AddToolRecords(Log); }
  kwtest::TFakeEventLog Log;
};

const TSeededLog gSeeded;

}  // namespace
