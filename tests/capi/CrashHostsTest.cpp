// Process-wide crash reporting in a host built by clang for the MSVC ABI (hosts/CrashHost.c):
// a null write reported with the faulting module and offset, an MSVC C++ exception with its
// type name read from the throw information the host lays out as MSVC does, and on_report
// run with its user pointer. A build without process-wide capture refuses the install, and the
// tests then report themselves skipped with the DLL's own words.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "src/capi/include/kwlog/kwlogc.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace {

struct TCrashRun {
  kwtest::TRunResult Result;
  std::string Log;
};

TCrashRun RunCrashHost(const std::wstring& Mode) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring host(path, length);
  host = host.substr(0, host.find_last_of(L'\\') + 1) + L"kwlogc-crash-msvc.exe";
  const std::wstring folder = kwtest::ScratchDir(L"capi-crash-host");
  TCrashRun run;
  run.Result = kwtest::RunProcess(L"\"" + host + L"\" " + Mode + L" \"" + folder + L"\"");
  run.Log = kwtest::ReadFileBytes(folder + L"crash.log");
  return run;
}

// The install's refusal when this build has no process-wide capture, or "".
std::string Unavailable(const TCrashRun& Run) {
  const std::string refusal = "install " + std::to_string(KWLOG_ERROR_UNAVAILABLE) + " ";
  const std::size_t at = Run.Result.Output.find(refusal);
  return Run.Result.ExitCode == 3 && at != std::string::npos ? Run.Result.Output.substr(at) : "";
}

constexpr const char* CallbackRan = "on_report ran, user ok, report not empty";

TEST(CApiCrashHost, NullWriteIsReportedWithTheFaultingModuleAndOffset) {
  const TCrashRun run = RunCrashHost(L"null-write");
  if (const std::string refusal = Unavailable(run); !refusal.empty()) GTEST_SKIP() << refusal;
  ASSERT_TRUE(run.Result.Started);
  EXPECT_EQ(run.Result.ExitCode, 0xC0000005u) << run.Result.Output;
  EXPECT_NE(run.Result.Output.find(CallbackRan), std::string::npos) << run.Result.Output;
  std::smatch fault, reported;
  ASSERT_TRUE(std::regex_search(run.Result.Output, fault, std::regex("fault-offset ([0-9A-F]+)")));
  ASSERT_TRUE(std::regex_search(run.Log, reported,
                                std::regex("in module kwlogc-crash-msvc\\.exe at ([0-9A-F]+)")))
      << run.Log;
  const unsigned long long function = std::stoull(fault[1], nullptr, 16);
  const unsigned long long offset = std::stoull(reported[1], nullptr, 16);
  EXPECT_GE(offset, function);
  EXPECT_LT(offset, function + 32) << "the fault lies outside the function that faults";
}

TEST(CApiCrashHost, MsvcCxxExceptionIsReportedWithItsTypeName) {
  const TCrashRun run = RunCrashHost(L"cxx-throw");
  if (const std::string refusal = Unavailable(run); !refusal.empty()) GTEST_SKIP() << refusal;
  ASSERT_TRUE(run.Result.Started);
  EXPECT_EQ(run.Result.ExitCode, 0xE06D7363u) << run.Result.Output;
  EXPECT_NE(run.Result.Output.find(CallbackRan), std::string::npos) << run.Result.Output;
  EXPECT_NE(run.Log.find("class kwhost::HostError"), std::string::npos) << run.Log;
}

}  // namespace
