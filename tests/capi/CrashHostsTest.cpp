// Process-wide crash reporting in a host built by clang for the MSVC ABI (hosts/CrashHost.c),
// which runs no message loop of the platform: a null write reported with the faulting module
// and offset, an MSVC C++ exception with its type name read from the throw information the
// host lays out as MSVC does, and on_report run with its user pointer. The same host started
// without a display (no desktop for the platform's application window) still installs,
// reports and uninstalls, and shows no dialog. With an upload address the host sends the
// reports an earlier run queued, its main thread running no message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "platform/forms/Application.h"
#include "src/capi/include/kwlog/kwlogc.h"
#include "src/core/LogBase.h"
#include "src/core/ReportQueue.h"
#include "tests/support/collector/Collector.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace {

struct TCrashRun {
  kwtest::TRunResult Result;
  std::string Log;
};

std::wstring HostPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring self(path, length);
  return self.substr(0, self.find_last_of(L'\\') + 1) + L"kwlogc-crash-msvc.exe";
}

// Mode, the host's folder, then Extra as further arguments.
TCrashRun RunCrashHost(const std::wstring& Mode, const std::wstring& Extra = {}) {
  const std::wstring folder = kwtest::ScratchDir(L"capi-crash-host");
  TCrashRun run;
  run.Result =
      kwtest::RunProcess(L"\"" + HostPath() + L"\" " + Mode + L" \"" + folder + L"\" " + Extra);
  run.Log = kwtest::ReadFileBytes(folder + L"crash.log");
  return run;
}

constexpr const char* Installed = "install 0 -\n";
constexpr const char* CallbackRan = "on_report ran, user ok, report not empty";

bool Holds(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// The fault lies in the function that faults: the report's offset in the host's module is
// within its first 32 bytes.
void ExpectNullWriteReported(const TCrashRun& Run) {
  ASSERT_TRUE(Run.Result.Started);
  ASSERT_TRUE(Holds(Run.Result.Output, Installed)) << Run.Result.Output;
  EXPECT_EQ(Run.Result.ExitCode, 0xC0000005u) << Run.Result.Output;
  EXPECT_TRUE(Holds(Run.Result.Output, CallbackRan)) << Run.Result.Output;
  std::smatch fault, reported;
  ASSERT_TRUE(std::regex_search(Run.Result.Output, fault, std::regex("fault-offset ([0-9A-F]+)")));
  ASSERT_TRUE(std::regex_search(Run.Log, reported,
                                std::regex("in module kwlogc-crash-msvc\\.exe at ([0-9A-F]+)")))
      << Run.Log;
  const unsigned long long function = std::stoull(fault[1], nullptr, 16);
  const unsigned long long offset = std::stoull(reported[1], nullptr, 16);
  EXPECT_GE(offset, function);
  EXPECT_LT(offset, function + 32) << "the fault lies outside the function that faults";
  EXPECT_TRUE(Holds(Run.Log, "Classname: EAccessViolation")) << Run.Log;
}

TEST(CApiCrashHost, NullWriteIsReportedWithTheFaultingModuleAndOffset) {
  const TCrashRun run = RunCrashHost(L"null-write");
  ExpectNullWriteReported(run);
  EXPECT_TRUE(Holds(run.Log, "\r\nApplication Title:kwlogc-crash-msvc\r\n")) << run.Log;
}

TEST(CApiCrashHost, MsvcCxxExceptionIsReportedWithItsTypeName) {
  const TCrashRun run = RunCrashHost(L"cxx-throw");
  ASSERT_TRUE(run.Result.Started);
  ASSERT_TRUE(Holds(run.Result.Output, Installed)) << run.Result.Output;
  EXPECT_EQ(run.Result.ExitCode, 0xE06D7363u) << run.Result.Output;
  EXPECT_TRUE(Holds(run.Result.Output, CallbackRan)) << run.Result.Output;
  EXPECT_TRUE(Holds(run.Log, "Classname: class kwhost::HostError")) << run.Log;
  EXPECT_TRUE(Holds(run.Log, "Microsoft C++ exception: class kwhost::HostError at memory"))
      << run.Log;
}

// The host's default queue folder: this program's with the host's name.
std::wstring HostQueueFolder() {
  const std::wstring ours = kwlog::upload::DefaultQueueFolder();
  return ours.substr(0, ours.find_last_of(L'\\') + 1) + L"kwlogc-crash-msvc";
}

// Two reports queued by an earlier run, as a logger of this process queues them for a server
// that is down: the host uploads both once it installs with an address, its worker handing
// nothing to a main thread that runs no message loop of the platform.
TEST(CApiCrashHost, SendsTheReportsAnEarlierRunQueued) {
  const std::wstring dir = kwtest::ScratchDir(L"capi-upload");
  kwtest::TCollector collector(dir + L"collector");
  ASSERT_TRUE(collector.Started()) << "no collector (KW_PYTHON, KW_COLLECTOR)";
  const std::wstring queue = HostQueueFolder();
  std::error_code ignored;
  std::filesystem::remove_all(queue, ignored);  // what a run that failed may have left
  {
    kwlog::vcl::TOwned<kwlog::TKwLogBase> log(
        kwlog::vcl::TComponent::New<kwlog::TKwLogBase>(nullptr));
    log->SetLogFile(dir + L"earlier.log");
    log->SendTo()->SetUploadURL(L"http://localhost:" + std::to_wstring(kwtest::FreePort()) + L"/");
    log->SendTo()->SetQueueFolder(queue);
    log->SendTo()->SetAttachScreenShot(false);
    log->SendTo()->UploadFields()->Add(L"prod=KwLogCHost");
    for (const wchar_t* entry : {L"first\r\n", L"second\r\n"}) {
      log->WriteAsString(L"LINE", entry);
      log->SendLogByHTTP();
    }
  }
  const auto queued = kwlog::upload::TReportQueue(queue).Reports();
  ASSERT_EQ(queued.size(), 2u);
  const TCrashRun run = RunCrashHost(
      L"send-queued", L"\"" + collector.Url() + L"\" \"" + queue + L"\\" + queued[1].Name + L"\"");
  EXPECT_TRUE(Holds(run.Result.Output, "install 0 -\nqueue sent\nuninstall 0 -\n"))
      << run.Result.Output;
  const auto received = collector.Received();
  ASSERT_EQ(received.size(), 2u);
  for (const auto& report : received) {
    EXPECT_EQ(report.Fields.at("prod"), "KwLogCHost");
    EXPECT_EQ(report.Files.count("log"), 1u);
  }
  EXPECT_TRUE(Holds(received[0].Files.at("log").second, "first\r\n"));
  EXPECT_TRUE(Holds(received[1].Files.at("log").second, "second\r\n"));
  EXPECT_TRUE(kwlog::upload::TReportQueue(queue).Reports().empty());
}

// The tests below run in a process started without a display (test_capi_crash_no_display),
// whose hosts have none either: the platform's application window cannot be made.
class CApiCrashHostWithoutDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kwlog::vcl::ApplicationIfAvailable(), nullptr)
        << "a display is there: these tests run with DISPLAY unset (test_capi_crash_no_display)";
  }
};

// There is no dialog (the one asked for is left out instead of waiting for a click), and the
// report is whole, its application section naming the executable but no title, which only
// the application object has.
TEST_F(CApiCrashHostWithoutDisplay, ReportsTheFaultWithoutADialog) {
  const TCrashRun run = RunCrashHost(L"null-write-dialog");
  ExpectNullWriteReported(run);
  EXPECT_TRUE(Holds(run.Log, "kwlogc-crash-msvc.exe\r\nApplication Title:\r\nParameters: "))
      << run.Log;
}

TEST_F(CApiCrashHostWithoutDisplay, InstallsAndUninstalls) {
  const TCrashRun run = RunCrashHost(L"uninstall");
  ASSERT_TRUE(run.Result.Started);
  EXPECT_EQ(run.Result.ExitCode, 0u) << run.Result.Output;
  EXPECT_TRUE(Holds(run.Result.Output, Installed)) << run.Result.Output;
  EXPECT_TRUE(Holds(run.Result.Output, "uninstall 0 -\n")) << run.Result.Output;
  EXPECT_EQ(run.Log, "");
}

}  // namespace
