// The process-wide capture as a host sees it: crashapp.exe crashes once per run, in every
// way and place, and the test reads what it left behind. Source lines come from the marker
// comments in CrashApp.cpp ("// crash-site: NAME").
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "tests/exceptions/crash/CrashTestSupport.h"

namespace kwlog {
namespace {

using test::TCrashRun;
using vcl::String;

struct TKind {
  const char* Name;
  const wchar_t* ClassName;
  const wchar_t* Procedure;
  /// A piece of the MESSAGE section beyond "Exception <class> in module crashapp.exe at".
  const wchar_t* Message;
};

const TKind kKinds[] = {
    {"nullwrite", L"EAccessViolation", L"(anonymous namespace)::NullWrite()", L"Write of address "},
    {"runtime", L"std::runtime_error", L"(anonymous namespace)::ThrowRuntime()",
     L"\r\nruntime failure."},
    {"apperror", L"(anonymous namespace)::AppError", L"(anonymous namespace)::ThrowAppError()",
     L""},
};

const char* const kPlaces[] = {"loop", "main", "stdthread", "createthread", "noexcept"};

// Runs every kind in every place, all at once, with the given options.
std::vector<std::unique_ptr<TCrashRun>> RunTable(const std::wstring& Options) {
  std::vector<std::unique_ptr<TCrashRun>> runs;
  for (const TKind& kind : kKinds)
    for (const char* place : kPlaces)
      runs.push_back(std::make_unique<TCrashRun>(kind.Name, place, Options));
  for (auto& run : runs) run->Finish();
  return runs;
}

unsigned long ExpectedExit(const std::string& Place) {
  return Place == "loop" ? test::kLoopExitCode : test::kAbortExitCode;
}

// Runs the table with Options and checks each run, named in the trace, with its kind and
// place.
template <class F>
void CheckTable(const std::wstring& Options, F&& Check) {
  const auto runs = RunTable(Options);
  size_t i = 0;
  for (const TKind& kind : kKinds)
    for (const char* place : kPlaces) {
      const TCrashRun& run = *runs[i++];
      SCOPED_TRACE(run.Name());
      EXPECT_EQ(run.ExitCode(), ExpectedExit(place));
      Check(kind, std::string(place), run);
    }
}

TEST(CrashTable, EveryModeLeavesOneReportWithItsSourceLine) {
  CheckTable(L"", [](const TKind& kind, const std::string&, const TCrashRun& run) {
    const String log = run.Log();
    EXPECT_EQ(test::Reports(log), 1u) << vcl::ToUtf8(log);
    EXPECT_TRUE(test::Has(log, String(L"\r\nClassname: ") + kind.ClassName + L" \r\n"));
    EXPECT_TRUE(test::Has(
        log, String(L"\r\nMessage: Exception ") + kind.ClassName + L" in module crashapp.exe at "));
    EXPECT_TRUE(test::Has(log, kind.Message));
    EXPECT_TRUE(test::Has(log, test::SourceLines(kind.Procedure, kind.Name)));
    EXPECT_FALSE(vcl::FileExists(run.SideLog()));
  });
}

TEST(CrashTable, WithoutCatchAllOnlyTheMessageLoopReports) {
  CheckTable(L"--no-catchall",
             [](const TKind& kind, const std::string& place, const TCrashRun& run) {
               const String log = run.Log();
               if (place == "loop") {
                 EXPECT_EQ(test::Reports(log), 1u);
                 EXPECT_TRUE(test::Has(log, test::SourceLines(kind.Procedure, kind.Name)));
               } else {
                 EXPECT_EQ(test::Reports(log), 0u) << vcl::ToUtf8(log);
               }
             });
}

// The other ways a process ends: a fault the system handles (outside code built for the
// platform), a stack overflow on a worker (Wine ends an x86_64 process on a bare overflow
// before any handler runs, but the platform reports it with room left, so both targets
// report), std::terminate without an exception (raised where the runtime calls the handler;
// the i686 frame-pointer walk cannot see the frame inside the caller of std::terminate,
// only the callers above it).
TEST(CrashTable, FaultsOutsideThePlatformStackOverflowAndBareTerminate) {
  TCrashRun system("systemfault", "createthread");
  TCrashRun overflow("stackoverflow", "stdthread");
  TCrashRun terminate("terminate", "main");
  for (TCrashRun* run : {&system, &overflow, &terminate}) run->Finish();

  const String systemLog = system.Log();
  EXPECT_EQ(system.ExitCode(), static_cast<unsigned long>(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_EQ(test::Reports(systemLog), 1u) << vcl::ToUtf8(systemLog);
  EXPECT_TRUE(test::Has(systemLog, L"\r\nClassname: EAccessViolation \r\n"));
  EXPECT_TRUE(test::Has(systemLog, L"Message: Exception EAccessViolation in module msvcrt.dll"));
  EXPECT_TRUE(test::Has(systemLog, L"\r\nFrame 1: "));
  EXPECT_TRUE(test::Has(systemLog,
                        L" Unit: CrashApp Procedure: (anonymous namespace)::SystemFault() "
                        L"Line No: " +
                            test::MarkerLine("systemfault")));

  const String overflowLog = overflow.Log();
  EXPECT_EQ(overflow.ExitCode(), test::kAbortExitCode);
  EXPECT_EQ(test::Reports(overflowLog), 1u) << vcl::ToUtf8(overflowLog);
  EXPECT_TRUE(test::Has(overflowLog, L"\r\nClassname: EStackOverflow \r\n"));
  EXPECT_TRUE(test::Has(overflowLog, L"\r\nProcedure: (anonymous namespace)::Recurse(int)\r\n"));

  const String terminateLog = terminate.Log();
  EXPECT_EQ(terminate.ExitCode(), test::kAbortExitCode);
  EXPECT_EQ(test::Reports(terminateLog), 1u) << vcl::ToUtf8(terminateLog);
  EXPECT_TRUE(test::Has(terminateLog, L"\r\nClassname: std::terminate \r\n"));
  EXPECT_TRUE(test::Has(terminateLog, L"terminate called without an active exception."));
  EXPECT_TRUE(test::Has(terminateLog, L" Unit: CrashApp Procedure: main Line No: "));
}

TEST(CrashTable, OnlyTheMainThreadShowsTheDialog) {
  TCrashRun main("runtime", "main", L"--dialog");
  TCrashRun worker("runtime", "stdthread", L"--dialog");
  TCrashRun created("runtime", "createthread", L"--dialog");
  for (TCrashRun* run : {&main, &worker, &created}) run->Finish();
  for (TCrashRun* run : {&main, &worker, &created}) {
    SCOPED_TRACE(run->Name());
    EXPECT_EQ(run->ExitCode(), test::kAbortExitCode);
    EXPECT_EQ(test::Reports(run->Log()), 1u);
  }
  EXPECT_TRUE(vcl::FileExists(main.LogFile() + L".dialog"));
  EXPECT_FALSE(vcl::FileExists(worker.LogFile() + L".dialog"));
  EXPECT_FALSE(vcl::FileExists(created.LogFile() + L".dialog"));
}

// The crashing thread holds the log lock with the log open, or another thread holds the
// lock for good: the report goes into the file beside the log, and the process still ends
// within 5 s.
TEST(CrashTable, ReportGetsOutWhileTheLogLockIsHeld) {
  struct TCase {
    const char* Kind;
    const char* Place;
    const wchar_t* Options;
    const wchar_t* Procedure;
    const char* Marker;
  };
  const TCase cases[] = {
      {"nullwrite", "stdthread", L"--save-fault", L"(anonymous namespace)::NullWrite()",
       "nullwrite"},
      {"nullwrite", "createthread", L"--write-fault", L"(anonymous namespace)::FaultingProbe()",
       "probe"},
      {"nullwrite", "main", L"--write-fault", L"(anonymous namespace)::FaultingProbe()", "probe"},
      {"runtime", "stdthread", L"--hold-lock", L"(anonymous namespace)::ThrowRuntime()", "runtime"},
  };
  std::vector<std::unique_ptr<TCrashRun>> runs;
  for (const TCase& c : cases)
    runs.push_back(std::make_unique<TCrashRun>(c.Kind, c.Place, c.Options));
  for (auto& run : runs) run->Finish();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCrashRun& run = *runs[i];
    SCOPED_TRACE(run.Name());
    EXPECT_EQ(run.ExitCode(), test::kAbortExitCode);
    EXPECT_LT(run.ElapsedMs(), 5000u);
    EXPECT_EQ(test::Reports(run.Log()), 0u);
    const String side = test::ReadText(run.SideLog());
    EXPECT_EQ(test::Reports(side), 1u) << vcl::ToUtf8(run.Log());
    EXPECT_TRUE(test::Has(side, test::SourceLines(cases[i].Procedure, cases[i].Marker)));
  }
  EXPECT_TRUE(test::Has(test::ReadText(runs[0]->SideLog()),
                        L"\r\nOnSaveException failed: Access violation at address "));
}

// A crash while the report is made (here std::terminate inside OnSaveException) ends the
// process at once, with the exit code the first crash would have had.
TEST(CrashTable, ACrashWhileReportingEndsTheProcessAtOnce) {
  for (const char* place : {"stdthread", "main"}) {
    TCrashRun run("runtime", place, L"--save-terminate");
    run.Finish();
    SCOPED_TRACE(run.Name());
    EXPECT_EQ(run.ExitCode(), test::kAbortExitCode);
    EXPECT_LT(run.ElapsedMs(), 5000u);
    EXPECT_EQ(test::Reports(run.Log()), 0u);
    EXPECT_EQ(run.SideLog(), L"");
  }
}

}  // namespace
}  // namespace kwlog
