// The whole road from a crash to the collector, in child processes that crash and are worked
// by the test driver: what the user typed arrives with the report and its minidump, identical
// crashes made offline arrive as one counted report in a later run, a process-wide crash is
// stored beside its log and sent only when the user said Send, in a later run, and nothing
// leaves without Send.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/rtl/Strings.h"
#include "src/core/ReportQueue.h"
#include "tests/support/collector/Collector.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/driver/Driver.h"

namespace kwlog {
namespace {

using kwtest::TCollector;

class UploadEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kwtest::ScratchDir(L"upload-e2e");
    collector = std::make_unique<TCollector>(dir + L"collector");
    ASSERT_TRUE(collector->Started()) << "the collector did not start";
  }
  unsigned long Child(const std::wstring& Mode, const std::wstring& Url,
                      const std::wstring& More = L"") {
    const char* exe = std::getenv("KW_CRASH_CHILD");
    if (!exe) return 99;
    kwtest::TProcess child(L"\"" + kwtest::WinPath(exe) + L"\" " + Mode + L" " + Url + L" \"" +
                           dir + L"queue\" \"" + dir + L"crash.log\" " + More);
    unsigned long code = 98;
    return child.Wait(120000, code) ? code : 97;
  }
  std::vector<upload::TQueuedReport> Queued() {
    return upload::TReportQueue(dir + L"queue").Reports();
  }
  std::vector<kwtest::TReceived> ReceivedSettled() {
    kwtest::PumpUntil([] { return false; }, 500);
    return collector->Received();
  }
  // The files of Pattern in the test's folder, by name.
  std::vector<std::wstring> Files(const std::wstring& Pattern) const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((dir + Pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
  }
  // The one minidump beside the log, as the collector's part holds a file: name and bytes.
  std::pair<std::string, std::string> TheDump() const {
    const std::vector<std::wstring> dumps = Files(L"crash-*.dmp");
    if (dumps.size() != 1) return {"(" + std::to_string(dumps.size()) + " dumps)", ""};
    return {vcl::ToUtf8(dumps[0]), kwtest::ReadFileBytes(dir + dumps[0])};
  }
  // The stored report of a process-wide crash: <log without extension>-reports\<stamp>.
  std::wstring StoredReport() const {
    const std::vector<std::wstring> stored = Files(L"crash-reports\\*-*");
    return stored.size() == 1 ? dir + L"crash-reports\\" + stored[0] + L"\\" : L"";
  }
  std::wstring Down() const {
    return L"http://localhost:" + std::to_wstring(kwtest::FreePort()) + L"/submit";
  }

  std::wstring dir;
  std::unique_ptr<TCollector> collector;
};

TEST_F(UploadEndToEnd, ACrashReportArrivesWithWhatTheUserTyped) {
  ASSERT_EQ(
      Child(L"crash", collector->Url(), L"1 user@example.org \"I pressed the fault button|twice\""),
      0u);
  const std::vector<kwtest::TReceived> received = ReceivedSettled();
  ASSERT_EQ(received.size(), 1u);
  const kwtest::TReceived& r = received[0];
  EXPECT_EQ(r.Meta.count("error"), 0u);
  EXPECT_EQ(r.Fields.at("prod"), "CrashChild");
  EXPECT_EQ(r.Fields.at("ver"), "2.0");
  EXPECT_EQ(r.Fields.at("guid").size(), 36u);
  EXPECT_EQ(r.Fields.at("count"), "1");
  EXPECT_EQ(r.Fields.at("email"), "user@example.org");
  EXPECT_EQ(r.Fields.at("comments"), "I pressed the fault button\r\ntwice");
  const std::string log = kwtest::ReadFileBytes(dir + L"crash.log");
  const auto& report = r.Files.at("report");
  EXPECT_EQ(report.first, "report.txt");
  EXPECT_NE(report.second.find("Classname: EAccessViolation"), std::string::npos) << report.second;
  EXPECT_NE(log.find(report.second), std::string::npos) << "the report sent is the one logged";
  EXPECT_EQ(r.Files.at("log"), (std::pair<std::string, std::string>{"crash.log", log}));
  EXPECT_EQ(r.Files.at("screenshot").first, "screenshot.bmp");
  EXPECT_EQ(r.Files.at("screenshot").second.substr(0, 2), "BM");
  EXPECT_EQ(r.Files.at("upload_file_minidump"), TheDump()) << "the dump sent is the one written";
  EXPECT_EQ(r.Files.at("upload_file_minidump").second.substr(0, 4), "MDMP");
  EXPECT_TRUE(Queued().empty());
}

TEST_F(UploadEndToEnd, IdenticalCrashesMadeOfflineArriveAsOneCountedReportInALaterRun) {
  ASSERT_EQ(Child(L"crash", Down(), L"3 user@example.org first"), 0u);
  const std::vector<upload::TQueuedReport> queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].Manifest.Count, 3);
  EXPECT_NE(kwtest::ReadFileBytes(dir + L"crash.log").find("the server cannot be reached"),
            std::string::npos);
  ASSERT_EQ(Child(L"activate", collector->Url()), 0u);
  const std::vector<kwtest::TReceived> received = ReceivedSettled();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Fields.at("count"), "3");
  EXPECT_EQ(received[0].Fields.at("comments"), "first");
  EXPECT_TRUE(Queued().empty());
}

// The dying process queues what the user sent and starts no upload; the next run sends it.
TEST_F(UploadEndToEnd, AProcessWideCrashSentFromItsDialogArrivesFromTheNextRun) {
  ASSERT_EQ(Child(L"fatal", collector->Url(), L"user@example.org \"before the loop\""), 3u);
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_TRUE(ReceivedSettled().empty()) << "uploaded by the dying process";
  const std::wstring stored = StoredReport();
  ASSERT_NE(stored, L"") << "no stored report beside the log";
  ASSERT_EQ(Files(L"crash-*.dmp").size(), 1u);
  ASSERT_EQ(Child(L"activate", collector->Url()), 0u);
  const std::vector<kwtest::TReceived> received = ReceivedSettled();
  ASSERT_EQ(received.size(), 1u);
  const kwtest::TReceived& r = received[0];
  EXPECT_EQ(r.Fields.at("email"), "user@example.org");
  EXPECT_EQ(r.Fields.at("comments"), "before the loop");
  EXPECT_EQ(r.Files.at("report").second, kwtest::ReadFileBytes(stored + L"report.txt"));
  EXPECT_EQ(r.Files.at("upload_file_minidump"), TheDump());
  EXPECT_EQ(kwtest::ReadFileBytes(stored + vcl::FromUtf8(TheDump().first)), TheDump().second);
}

// Without a dialog there is no consent: the report is stored for the host, never queued.
TEST_F(UploadEndToEnd, AProcessWideCrashWithoutConsentIsStoredAndNeverSent) {
  ASSERT_EQ(Child(L"thread", collector->Url()), 3u);
  EXPECT_TRUE(Queued().empty());
  const std::wstring stored = StoredReport();
  ASSERT_NE(stored, L"") << "no stored report beside the log";
  ASSERT_EQ(Files(L"crash-*.dmp").size(), 1u);
  EXPECT_NE(kwtest::ReadFileBytes(stored + L"report.txt").find("EAccessViolation"),
            std::string::npos);
  EXPECT_EQ(kwtest::ReadFileBytes(stored + vcl::FromUtf8(TheDump().first)), TheDump().second);
  ASSERT_EQ(Child(L"activate", collector->Url()), 0u);
  EXPECT_TRUE(ReceivedSettled().empty());
}

TEST_F(UploadEndToEnd, NothingLeavesWithoutSend) {
  ASSERT_EQ(Child(L"refuse", collector->Url()), 0u);
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(ReceivedSettled().empty());
  EXPECT_NE(kwtest::ReadFileBytes(dir + L"crash.log").find("EAccessViolation"), std::string::npos);
}

}  // namespace
}  // namespace kwlog
