// Several processes on one log: writers of both targets rolling it over, a writer that dies
// inside its turn, kept-open handles beside writers that open per entry, and another
// process clearing or rolling over a log that one keeps open. The writers are
// core_log_writer processes; the XML logs stay in KW_PROCESSES_DIR for xmllint.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>

#include "platform/rtl/ScopeExit.h"
#include "src/core/LogMutex.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/LogEntries.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

using Clock = std::chrono::steady_clock;

std::wstring Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? kwtest::WinPath(value) : L"";
}

std::wstring Writer() { return Variable("KW_CORE_LOG_WRITER"); }

// The other target's writer, where its build tree is there (scripts/test builds both).
std::wstring OtherWriter() {
  const std::wstring other = Variable("KW_OTHER_LOG_WRITER");
  return !other.empty() && vcl::FileExists(other) ? other : Writer();
}

// A log in the folder xmllint checks afterwards, left by no earlier run.
std::wstring KeptPath(const std::wstring& name) {
  const std::wstring dir = Variable("KW_PROCESSES_DIR");
  const std::wstring path = (dir.empty() ? kwtest::ScratchDir(L"processes") : dir + L"\\") + name;
  vcl::TOwned<TKwLogBase> log(NewLogger());
  log->SetLogFile(path);
  for (const vcl::String& file : log->LogFiles()) DeleteFileW(file.c_str());
  return path;
}

// Named events through which the test starts writers together and hears from them.
class TGate {
 public:
  TGate()
      : FName(L"kwlog-gate-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++Made)) {
    FGo = Event(L"", true);
  }
  ~TGate() {
    for (HANDLE h : FEvents) CloseHandle(h);
  }
  TGate(const TGate&) = delete;
  TGate& operator=(const TGate&) = delete;

  const std::wstring& Name() const { return FName; }
  /// The event GATE-suffix, made before a writer opens it.
  HANDLE Event(const std::wstring& suffix, bool manual = false) {
    FEvents.push_back(CreateEventW(nullptr, manual, FALSE, (FName + suffix).c_str()));
    return FEvents.back();
  }
  /// Waits up to 60 s for the writers' events, then opens the gate.
  bool Open(const std::vector<HANDLE>& ready) {
    const bool all = WaitForMultipleObjects(static_cast<DWORD>(ready.size()), ready.data(), TRUE,
                                            60000) == WAIT_OBJECT_0;
    SetEvent(FGo);
    return all;
  }

 private:
  static inline int Made = 0;
  std::wstring FName;
  HANDLE FGo = nullptr;
  std::vector<HANDLE> FEvents;
};

std::wstring Command(const std::wstring& exe, const std::wstring& mode, const std::wstring& path,
                     const std::wstring& rest) {
  return L"\"" + exe + L"\" " + mode + L" \"" + path + L"\" " + rest;
}

std::future<kwtest::TRunResult> Start(const std::wstring& command) {
  return std::async(std::launch::async, [command] { return kwtest::RunProcess(command); });
}

// A writer of `write` mode came through without an error or a retried sharing violation.
void ExpectWroteAll(std::future<kwtest::TRunResult>& run, int count) {
  const kwtest::TRunResult r = run.get();
  ASSERT_TRUE(r.Started);
  EXPECT_EQ(r.ExitCode, 0u) << r.Output;
  EXPECT_EQ(r.Output.substr(0, r.Output.find_first_of("\r\n")),
            "ok=" + std::to_string(count) + " raised=0 retries=0")
      << r.Output;
}

// The entries of the log and its rolled-over files, oldest first; each file checked whole.
std::vector<TEntry> EntriesOfAllFiles(const std::wstring& path, TKwLogFormatting format,
                                      std::int64_t limit, std::size_t& files) {
  vcl::TOwned<TKwLogBase> log(NewLogger());
  log->SetLogFile(path);
  std::vector<vcl::String> names = log->LogFiles();
  std::reverse(names.begin(), names.end());
  files = names.size();
  std::vector<TEntry> all;
  for (const vcl::String& name : names) {
    const std::string bytes = kwtest::ReadFileBytes(name);
    EXPECT_LE(static_cast<std::int64_t>(bytes.size()), limit) << vcl::ToUtf8(name);
    for (TEntry& e : ParseLog(bytes, format)) all.push_back(std::move(e));
  }
  return all;
}

class FourProcesses : public ::testing::TestWithParam<TKwLogFormatting> {};

// Two writers of each target (where the other target's build is there) share a log that
// rolls over at 16 KB: every entry once across all files, in each writer's order, no file
// torn or over the limit.
TEST_P(FourProcesses, RollOneLogOverAndLoseNothing) {
  constexpr int kEntries = 3000;
  const TKwLogFormatting format = GetParam();
  const std::wstring path = KeptPath(format == kwlfXML ? L"four.xml" : L"four.log");
  const std::wstring exes[] = {Writer(), OtherWriter(), Writer(), OtherWriter()};
  const std::wstring options =
      format == kwlfXML ? L" max=16384 files=99 xml" : L" max=16384 files=99";
  TGate gate;
  std::vector<HANDLE> ready;
  std::vector<std::future<kwtest::TRunResult>> runs;
  std::map<std::string, int> counts;
  for (int i = 0; i < 4; ++i) {
    const std::wstring tag = L"P" + std::to_wstring(i);
    ready.push_back(gate.Event(L"-" + tag));
    runs.push_back(
        Start(Command(exes[i], L"write", path,
                      std::to_wstring(kEntries) + L" " + tag + L" " + gate.Name() + options)));
    counts[vcl::ToUtf8(tag)] = kEntries;
  }
  EXPECT_TRUE(gate.Open(ready)) << "writers not ready";
  for (auto& run : runs) ExpectWroteAll(run, kEntries);
  std::size_t files = 0;
  ExpectEachOnceInOrder(EntriesOfAllFiles(path, format, 16384, files), counts);
  EXPECT_GT(files, 2u);
  std::printf("four processes (%s): %zu files\n", exes[0] == exes[1] ? "one target" : "two targets",
              files);
}

INSTANTIATE_TEST_SUITE_P(Formats, FourProcesses, ::testing::Values(kwlfText, kwlfXML),
                         [](const auto& info) { return info.param == kwlfXML ? "Xml" : "Text"; });

std::int64_t Queued(const std::wstring& path) {
  vcl::TCriticalSectionGuard hold(*LogFileLock);
  return TLogMutex::For(path)->Queued();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  for (const auto end = Clock::now() + limit; !condition();) {
    if (Clock::now() > end) return false;
    Sleep(2);
  }
  return true;
}

// A writer dies inside its turn, first one holding the log alone (it ends), then one that
// took it through the mutex (it is killed): the writers waiting go on within a second, the
// torn halves are taken back, and the log holds everything written before, whole.
TEST(DeadWriter, OthersGoOnAndTheLogStaysWhole) {
  const std::wstring path = KeptPath(L"killed.xml");
  vcl::TOwned<TKwLogBase> log(NewLogger());
  log->SetLogFile(path);
  log->SetFormatting(kwlfXML);
  for (int i = 0; i < 20; ++i) log->WriteAsString(L"S", L"S-" + std::to_wstring(i));
  TGate gate;
  HANDLE inside1 = gate.Event(L"-H1"), inside2 = gate.Event(L"-H2"), end1 = gate.Event(L"-H1-end");
  gate.Event(L"-H2-end");  // never signalled: H2 stays inside until it is killed
  kwtest::TProcess h1(Command(Writer(), L"hold", path, L"H1 " + gate.Name()));
  ASSERT_EQ(WaitForSingleObject(inside1, 30000), WAIT_OBJECT_0) << "H1 did not take its turn";
  kwtest::TProcess h2(Command(OtherWriter(), L"hold", path, L"H2 " + gate.Name()));
  vcl::TScopeExit ended([&] {
    h1.Terminate(1);
    h2.Terminate(1);
  });
  ASSERT_TRUE(WaitUntil([&] { return Queued(path) == 1; }, std::chrono::seconds(30)));
  SetEvent(end1);
  ASSERT_EQ(WaitForSingleObject(inside2, 30000), WAIT_OBJECT_0) << "H2 did not take over";

  std::vector<HANDLE> ready = {gate.Event(L"-B"), gate.Event(L"-C")};
  auto b = Start(Command(Writer(), L"write", path, L"200 B " + gate.Name() + L" xml"));
  auto c = Start(Command(OtherWriter(), L"write", path, L"200 C " + gate.Name() + L" xml keep"));
  ASSERT_TRUE(gate.Open(ready));
  ASSERT_TRUE(WaitUntil([&] { return Queued(path) == 3; }, std::chrono::seconds(30)));
  ASSERT_TRUE(h2.Terminate(9));
  const auto killed = Clock::now();
  const bool wentOn = WaitUntil(
      [&] {
        const std::string bytes = kwtest::ReadFileBytes(path);
        return bytes.find("<B>B-0") != std::string::npos ||
               bytes.find("<C>C-0") != std::string::npos;
      },
      std::chrono::seconds(10));
  const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
  ExpectWroteAll(b, 200);
  ExpectWroteAll(c, 200);
  ASSERT_TRUE(wentOn);
  EXPECT_LT(seconds, 1.0) << "the writers waited that long after the kill";
  ExpectEachOnceInOrder(ParseXmlLog(kwtest::ReadFileBytes(path)),
                        {{"S", 20}, {"B", 200}, {"C", 200}});
  std::printf("after the kill the next entry came in %.3f s\n", seconds);
}

// Two processes keeping the log open and one opening it per entry: every entry once, in each
// writer's order, the XML whole.
TEST(KeptOpen, TwoKeptHandlesAndOnePlainWriter) {
  constexpr int kEntries = 1000;
  const std::wstring path = KeptPath(L"kept.xml");
  TGate gate;
  std::vector<HANDLE> ready;
  std::vector<std::future<kwtest::TRunResult>> runs;
  const std::pair<const wchar_t*, const wchar_t*> writers[] = {
      {L"K1", L" xml keep"}, {L"K2", L" xml keep"}, {L"P", L" xml"}};
  for (const auto& [tag, options] : writers) {
    ready.push_back(gate.Event(std::wstring(L"-") + tag));
    runs.push_back(
        Start(Command(tag == std::wstring(L"K2") ? OtherWriter() : Writer(), L"write", path,
                      std::to_wstring(kEntries) + L" " + tag + L" " + gate.Name() + options)));
  }
  EXPECT_TRUE(gate.Open(ready));
  for (auto& run : runs) ExpectWroteAll(run, kEntries);
  ExpectEachOnceInOrder(ParseXmlLog(kwtest::ReadFileBytes(path)),
                        {{"K1", kEntries}, {"K2", kEntries}, {"P", kEntries}});
}

// Another process clears the log that a writer keeps open, then rolls it over: each time the
// kept writer's next entry lands in the log's new file.
TEST(KeptOpen, NextEntryAfterAnotherProcessClearsOrRollsOverLandsInTheNewFile) {
  const std::wstring path = kwtest::ScratchDir(L"keptclear") + L"run.xml";
  TGate gate;
  HANDLE go = gate.Event(L"-K-go"), done = gate.Event(L"-K-done");
  auto kept = Start(Command(Writer(), L"steps", path, L"3 K " + gate.Name() + L" xml keep"));
  auto step = [&] { return SignalObjectAndWait(go, done, 30000, FALSE) == WAIT_OBJECT_0; };
  auto entry = [](const std::string& value) {
    return "  <" + value.substr(0, value.find('-')) + ">" + value + "\r\n  </" +
           value.substr(0, value.find('-')) + ">\r\n";
  };
  vcl::TOwned<TKwLogBase> other(NewLogger());
  other->SetLogFile(path);
  other->SetFormatting(kwlfXML);

  ASSERT_TRUE(step());
  other->ClearLog();
  EXPECT_FALSE(vcl::FileExists(path));
  ASSERT_TRUE(step());
  EXPECT_EQ(kwtest::ReadFileBytes(path), std::string(KwLXmlHeader) + entry("K-1") + "</DATA>");

  other->SetMaxLogSize(1024);
  const std::string big(2000, 'x');
  other->WriteAsString(L"T", vcl::FromUtf8("T-" + big));
  ASSERT_TRUE(step());
  const kwtest::TRunResult r = kept.get();
  EXPECT_EQ(r.Output.substr(0, r.Output.find_first_of("\r\n")), "ok=3 raised=0 retries=0")
      << r.Output;
  const std::string header(KwLXmlHeader);
  EXPECT_EQ(kwtest::ReadFileBytes(path), header + entry("T-" + big) + entry("K-2") + "</DATA>");
  EXPECT_EQ(kwtest::ReadFileBytes(vcl::ChangeFileExt(path, L".1.xml")),
            header + entry("K-1") + "</DATA>");
  WIN32_FIND_DATAW found;
  HANDLE left = FindFirstFileW((vcl::ExtractFilePath(path) + L"*.removed").c_str(), &found);
  EXPECT_EQ(left, INVALID_HANDLE_VALUE) << "a removed log stayed behind";
  if (left != INVALID_HANDLE_VALUE) FindClose(left);
}

}  // namespace
}  // namespace kwlog
