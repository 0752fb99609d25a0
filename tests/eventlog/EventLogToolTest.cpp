// kweventlog: in-process against the in-process event log for its listing and statuses, and
// as a program: its own main over records that exist (the seeded build), and the program as
// shipped for its command line and Wine's own empty log.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/eventlog/ToolRecords.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/eventlog/FakeEventLog.h"
#include "tests/support/eventlog/MessageSource.h"
#include "tools/kweventlog/EventLogTool.h"

namespace {

// Checks the kweventlog tool's listing, messages and exit statuses against one table of expected
// lines. In-process tests hand an argument list to RunTool and get status, output and error text
// back together; the program tests build a command line with Program, start it through RunProcess
// and compare the exit code and the captured text. Newest cuts the expected listing for both from
// kRecordLines, with the line ends each way produces. The fixture registers the message source
// first, because the listing needs it to turn records into text.
struct TToolRun {
  int Status;
  std::string Out, Err;
};

TToolRun RunTool(const std::vector<std::wstring>& Args) {
  TToolRun run;
  run.Status = kwtool::RunTool(kweventlog::EventLogTool, Args, run.Out, run.Err);
  return run;
}

// The listing of AddToolRecords' records, one line each; a message's second line indented.
const char* const kRecordLines[] = {
    "2026-12-27 00:00:00\tKwToolSource\t2\tInformation\tBackup of C: to D: finished.\n",
    "2026-12-27 01:01:01\tKwToolSource\t3\tError\tDisk E: failed.\n",
    "2026-12-27 01:01:01\tKwToolSource\t8\tWarning\tCopied 5 files.\n    3 were skipped.\n",
    "2026-12-27 01:01:01\tKwUnknownSource\t3\tAudit Failure\tone; Z\xC3\xBCrich\n"};

// The newest Count lines, with the line ends that Ends gives.
std::string Newest(size_t Count, const char* Ends = "\n") {
  std::string out;
  // Count 2 starts at index 4 - 2 = 2 and so takes the last two lines in table order. Count must
  // not exceed the table: the unsigned difference would wrap to a huge index and the result would
  // be empty.
  for (size_t i = std::size(kRecordLines) - Count; i < std::size(kRecordLines); ++i)
    for (const char* c = kRecordLines[i]; *c; ++c) {
      // Replaced character by character so that the break inside the two-line message changes too,
      // not just the one that ends each record.
      if (*c == '\n')
        out += Ends;
      else
        out += *c;
    }
  return out;
}

const char kUsageStart[] = "usage: kweventlog [--server NAME] [--log NAME] [--last N]\n";

// The records' source, with the message files that hold its messages, for this process and
// for the programs it starts.
class EventLogToolTest : public ::testing::Test {
 protected:
  // Both files are listed because the messages are spread over them: the backup text, for one, is
  // held by the second file alone.
  EventLogToolTest()
      : FSource(L"System", L"KwToolSource",
                kwtest::FirstMessageFile() + L";" + kwtest::SecondMessageFile()) {}

 private:
  kwtest::TRegisteredSource FSource;
};

// The base constructor has registered the source by the time the records are added. Program tests
// use the base fixture directly, since this process's in-process log does not reach a program they
// start.
class EventLogToolInProcess : public EventLogToolTest {
 protected:
  EventLogToolInProcess() { kwtest::AddToolRecords(Fake); }
  kwtest::TFakeEventLog Fake;
};

TEST_F(EventLogToolInProcess, ListsTheNewestRecordsOldestFirst) {
  const struct {
    std::vector<std::wstring> Args;
    // The number of lines expected, which is the smaller of --last and the 4 records there are.
    // Leading zeros are accepted, and so is 4294967295, the largest 32-bit value. An empty
    // --server still lists, unlike an empty --log, which is a usage error.
    size_t Newest;
  } cases[] = {
      {{L"--log", L"System"}, 4},
      {{L"--last", L"1", L"--log", L"System"}, 1},
      {{L"--log", L"System", L"--last", L"0"}, 0},
      {{L"--log", L"System", L"--last", L"0003"}, 3},
      {{L"--log", L"System", L"--last", L"1234567890"}, 4},
      {{L"--log", L"System", L"--last", L"4294967295"}, 4},
      {{L"--server", L"", L"--log", L"System", L"--last", L"2"}, 2},
  };
  for (const auto& c : cases) {
    TToolRun run = RunTool(c.Args);
    EXPECT_EQ(run.Status, kweventlog::kExitListed) << run.Err;
    EXPECT_EQ(run.Out, Newest(c.Newest)) << c.Newest;
    EXPECT_EQ(run.Err, "");
  }
  EXPECT_EQ(RunTool({}).Out, "") << "the Application log is empty";
}

TEST_F(EventLogToolInProcess, HelpPrintsTheUsageOnStandardOutput) {
  // Help wins over the other arguments, even after a value that would be refused: x is no record
  // count, yet the -h behind it still gives status 0.
  for (const std::vector<std::wstring>& args : {std::vector<std::wstring>{L"-h"},
                                                {L"--help"},
                                                {L"--log", L"System", L"--help"},
                                                {L"--last", L"x", L"-h"}}) {
    TToolRun run = RunTool(args);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.rfind(kUsageStart, 0), 0u) << run.Out;
    EXPECT_EQ(run.Err, "");
  }
}

TEST_F(EventLogToolInProcess, ExitStatuses) {
  const std::wstring longText(40000, L'G');
  const std::string shown = std::string(60, 'G') + "... (40000 characters)";
  const struct {
    std::vector<std::wstring> Args;
    int Status;
    // Text that must occur somewhere in the error output, so a case gives just the part that tells
    // it apart. 4294967296 is one past the 32-bit range and would become 0 if cut to 32 bits; the
    // longer run of nines does not fit 64 bits either.
    std::string Err;
  } cases[] = {
      {{L"--server", L"NOSUCHSERVER"}, kweventlog::kExitCannotOpen, "1722"},
      {{L"--server", longText},
       kweventlog::kExitCannotOpen,
       "kweventlog: cannot read the Application log on " + shown + ": "},
      {{L"--last"}, kweventlog::kExitUsage, "kweventlog: --last needs a record count\n"},
      {{L"--last", L"-1"}, kweventlog::kExitUsage, "not a record count: -1\n"},
      {{L"--last", L"ten"}, kweventlog::kExitUsage, "not a record count: ten\n"},
      {{L"--last", L"4294967296"}, kweventlog::kExitUsage, "not a record count: 4294967296\n"},
      {{L"--last", L"99999999999999999999"}, kweventlog::kExitUsage, "not a record count: 9"},
      {{L"--last", longText}, kweventlog::kExitUsage, "not a record count: " + shown + "\n"},
      {{L"--log", L""}, kweventlog::kExitUsage, "--log needs a log name\n"},
      {{L"--log", L"--last", L"3"},
       kweventlog::kExitUsage,
       "kweventlog: --log needs a log name, not the option --last\n"},
      {{L"--server", L"-x"}, kweventlog::kExitUsage, "--server needs a computer name, not the "},
      {{L"--verbose"}, kweventlog::kExitUsage, "unknown argument: --verbose\n"},
      {{longText}, kweventlog::kExitUsage, "unknown argument: " + shown + "\n"},
      {{L"System"}, kweventlog::kExitUsage, kUsageStart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Err);
    TToolRun run = RunTool(c.Args);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
    // Bounds the whole error text, so a 40000-character argument repeated in full would fail.
    EXPECT_LT(run.Err.size(), 700u);
    EXPECT_EQ(run.Out, "");
  }
}

// The quotes keep a path with spaces in one piece, and the trailing space lets callers append
// arguments directly.
std::wstring Program(const char* Path) { return L"\"" + kwtest::WinPath(Path) + L"\" "; }

// The tool's own main, linked with the in-process log holding AddToolRecords' records: the
// command line, the listing on standard output (text mode: CR LF) and the statuses.
TEST_F(EventLogToolTest, ProgramListsRecordsThatExist) {
  const std::wstring seeded = Program(KW_EVENTLOG_SEEDED);
  const struct {
    const wchar_t* Args;
    size_t Newest;
  } cases[] = {{L"--log System", 4},
               {L"--last 4294967295 --log System", 4},
               {L"--log \"System\" --last 2", 2}};
  for (const auto& c : cases) {
    kwtest::TRunResult run = kwtest::RunProcess(seeded + c.Args);
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_EQ(run.Output, Newest(c.Newest, "\r\n"));
  }
  kwtest::TRunResult failed =
      kwtest::RunProcess(seeded + L"--server NOSUCHSERVER", kwtest::TCapture::StdErr);
  // Written as a number because this is what a calling script sees; the in-process cases compare
  // with the tool's own constants and would follow a renumbering.
  EXPECT_EQ(failed.ExitCode, 1u);
  EXPECT_EQ(failed.Output.rfind("kweventlog: cannot read the Application log on NOSUCHSERVER: ", 0),
            0u)
      << failed.Output;
}

// The program as shipped: help, a usage error and Wine's own event log, which is empty.
TEST_F(EventLogToolTest, ShippedProgramAnswersHelpAndUsageErrors) {
  const std::wstring tool = Program(KW_EVENTLOG_TOOL);
  for (const wchar_t* help : {L"-h", L"--help"}) {
    kwtest::TRunResult run = kwtest::RunProcess(tool + help);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_EQ(run.Output.rfind("usage: kweventlog [--server NAME] [--log NAME] [--last N]\r\n", 0),
              0u)
        << run.Output;
  }
  kwtest::TRunResult usage = kwtest::RunProcess(tool + L"--log --last 5", kwtest::TCapture::StdErr);
  EXPECT_EQ(usage.ExitCode, 2u);
  EXPECT_EQ(usage.Output.rfind("kweventlog: --log needs a log name, not the option --last\r\n"
                               "usage: kweventlog",
                               0),
            0u)
      << usage.Output;
  kwtest::TRunResult listed = kwtest::RunProcess(tool + L"--log System --last 5");
  // An empty log is a successful listing with no output, not an error.
  EXPECT_EQ(listed.ExitCode, 0u);
  EXPECT_EQ(listed.Output, "");
}

}  // namespace
