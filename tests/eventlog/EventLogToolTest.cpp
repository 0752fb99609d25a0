// kweventlog: in-process against the in-process event log for its listing and statuses,
// and as a program under Wine for its command line and Wine's own empty log.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/eventlog/FakeEventLog.h"
#include "tests/support/eventlog/MessageSource.h"
#include "tools/kweventlog/EventLogTool.h"

namespace {

using kwtest::TFakeRecord;

struct TToolRun {
  int Status;
  std::string Out, Err;
};

TToolRun RunTool(const std::vector<std::wstring>& Args) {
  TToolRun run;
  run.Status = kweventlog::RunEventLogTool(Args, run.Out, run.Err);
  return run;
}

class EventLogToolTest : public ::testing::Test {
 protected:
  EventLogToolTest()
      : FSource(L"System", L"KwToolSource",
                kwtest::FirstMessageFile() + L";" + kwtest::SecondMessageFile()) {
    TFakeRecord r;
    r.Source = L"KwToolSource";
    r.TimeGenerated = 1798329600;
    r.EventID = 2;
    r.Strings = {L"C:", L"D:"};
    Fake.Add(L"System", r);
    r.TimeGenerated += 3661;
    r.EventID = 0xC0000003;
    r.EventType = EVENTLOG_ERROR_TYPE;
    r.Strings = {L"E:"};
    Fake.Add(L"System", r);
    r.Source = L"KwUnknownSource";
    r.EventType = EVENTLOG_AUDIT_FAILURE;
    r.Strings = {L"one", L"two"};
    Fake.Add(L"System", r);
  }

  kwtest::TFakeEventLog Fake;

 private:
  kwtest::TRegisteredSource FSource;
};

TEST_F(EventLogToolTest, ListsTheNewestRecordsOldestFirst) {
  TToolRun all = RunTool({L"--log", L"System"});
  EXPECT_EQ(all.Status, kweventlog::kExitListed) << all.Err;
  EXPECT_EQ(all.Out,
            "2026-12-27 00:00:00\tKwToolSource\t2\tInformation\tBackup of C: to D: finished.\n"
            "2026-12-27 01:01:01\tKwToolSource\t3\tError\tDisk E: failed.\n"
            "2026-12-27 01:01:01\tKwUnknownSource\t3\tAudit Failure\tone; two\n");
  TToolRun last = RunTool({L"--last", L"1", L"--log", L"System"});
  EXPECT_EQ(last.Out, "2026-12-27 01:01:01\tKwUnknownSource\t3\tAudit Failure\tone; two\n");
  EXPECT_EQ(RunTool({L"--log", L"System", L"--last", L"0"}).Out, "");
  EXPECT_EQ(RunTool({}).Out, "") << "the Application log is empty";
}

TEST_F(EventLogToolTest, ExitStatuses) {
  const struct {
    std::vector<std::wstring> Args;
    int Status;
    const char* ErrPart;
  } cases[] = {
      {{L"--server", L"NOSUCHSERVER"}, kweventlog::kExitCannotOpen, "1722"},
      {{L"--last"}, kweventlog::kExitUsage, "--last needs a value"},
      {{L"--last", L"-1"}, kweventlog::kExitUsage, "not a record count: -1"},
      {{L"--last", L"ten"}, kweventlog::kExitUsage, "not a record count"},
      {{L"--log", L""}, kweventlog::kExitUsage, "--log needs a log name"},
      {{L"--verbose"}, kweventlog::kExitUsage, "unknown argument: --verbose"},
      {{L"System"}, kweventlog::kExitUsage, "usage: kweventlog"},
  };
  for (const auto& c : cases) {
    TToolRun run = RunTool(c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.ErrPart;
    EXPECT_NE(run.Err.find(c.ErrPart), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
}

TEST(EventLogToolProgram, RunsAgainstWinesEventLog) {
  const std::wstring tool = L"\"" + kwtest::WinPath(KW_EVENTLOG_TOOL) + L"\"";
  kwtest::TRunResult listed = kwtest::RunProcess(tool + L" --log System --last 5");
  ASSERT_TRUE(listed.Started);
  EXPECT_EQ(listed.ExitCode, 0u);
  EXPECT_EQ(listed.Output, "");
  kwtest::TRunResult usage = kwtest::RunProcess(tool + L" --last x", kwtest::TCapture::StdErr);
  EXPECT_EQ(usage.ExitCode, 2u);
  EXPECT_NE(usage.Output.find("not a record count: x"), std::string::npos) << usage.Output;
}

}  // namespace
