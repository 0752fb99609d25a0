// Many writers on one log: threads of one process through several loggers, writers queued
// behind a running sequence, and two processes at once. The eight-thread and two-process
// tests leave their logs at known paths for xmllint to check.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <thread>

#include "src/core/KeptLog.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/LogEntries.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

std::wstring KnownPath(const char* variable) {
  const char* path = std::getenv(variable);
  if (!path || !*path) throw std::runtime_error(std::string(variable) + " is not set");
  const std::wstring win = kwtest::WinPath(path);
  DeleteFileW(win.c_str());
  return win;
}

TEST(Concurrency, EightThreadsThroughFourLoggersIntoOneXmlLog) {
  constexpr int kThreads = 8, kEntries = 2000;
  const std::wstring path = KnownPath("KW_THREADS_XML");
  std::vector<TKwLogBase*> loggers;
  for (int i = 0; i < 4; ++i) {
    loggers.push_back(NewLogger());
    loggers.back()->SetLogFile(path);
    loggers.back()->SetFormatting(kwlfXML);
  }
  std::vector<std::thread> threads;
  std::vector<std::string> errors(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::wstring name = L"T" + std::to_wstring(t);
      try {
        for (int i = 0; i < kEntries; ++i)
          loggers[t % 4]->WriteAsString(name, name + L"-" + std::to_wstring(i));
      } catch (const vcl::Exception& e) {
        errors[t] = vcl::ToUtf8(e.Message());
      }
    });
  for (auto& th : threads) th.join();
  for (TKwLogBase* log : loggers) log->Free();
  for (const std::string& e : errors) EXPECT_EQ(e, "");
  std::map<std::string, int> counts;
  for (int t = 0; t < kThreads; ++t) counts["T" + std::to_string(t)] = kEntries;
  ExpectEachOnceInOrder(ParseXmlLog(kwtest::ReadFileBytes(path)), counts);
}

// Entries of a text log written by WriteAsString(name, name + ";").
std::string TextEntries(const std::vector<std::wstring>& names) {
  std::string bytes;
  for (const std::wstring& n : names) bytes += vcl::ToUtf8(n) + ";";
  return bytes;
}

// Writers queue behind a first writer of each log that the held lock keeps inside its
// sequence; each log then gets its own writers' entries only, in the order they came.
TEST(GroupCommit, QueuedWritersGoInArrivalOrderWithTheirOwnLogOnly) {
  const std::wstring dir = kwtest::ScratchDir(L"group");
  vcl::TOwned<TKwLogBase> text(NewLogger()), xml(NewLogger());
  text->SetLogFile(dir + L"a.log");
  xml->SetLogFile(dir + L"b.log");
  xml->SetFormatting(kwlfXML);
  std::vector<std::wstring> textNames, xmlNames;
  std::vector<std::thread> writers;
  bool queued = true;
  {
    vcl::TCriticalSectionGuard hold(*LogFileLock);
    for (int i = 0; i < 12 && queued; ++i) {
      TKwLogBase* log = i % 3 == 2 ? xml.get() : text.get();
      const TLogTarget target{log->LogFile(), log->Formatting()};
      const std::size_t before = TGroupCommit::Pending(target);
      const std::wstring name = L"W" + std::to_wstring(i);
      (log == xml.get() ? xmlNames : textNames).push_back(name);
      writers.emplace_back([log, name] { log->WriteAsString(name, name + L";"); });
      queued = WaitForPending(target, before + 1);
    }
  }
  for (auto& w : writers) w.join();
  ASSERT_TRUE(queued) << "a writer did not come in";
  EXPECT_EQ(kwtest::ReadFileBytes(text->LogFile()), TextEntries(textNames));
  std::string markup(KwLXmlHeader);
  for (const std::wstring& n : xmlNames) {
    const std::string name = vcl::ToUtf8(n);
    markup += "  <" + name + ">" + name + ";\r\n  </" + name + ">\r\n";
  }
  EXPECT_EQ(kwtest::ReadFileBytes(xml->LogFile()), markup + std::string(KwLXmlClose));
}

// The folder of the log goes while writers wait: the sequence that carried them fails and
// each of them gets its error; later sequences write every entry.
TEST(GroupCommit, EveryWriterAFailingSequenceCarriedRaises) {
  constexpr int kWriters = 8;
  const std::wstring folder = kwtest::ScratchDir(L"failing") + L"gone\\";
  const std::wstring path = folder + L"run.xml";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  vcl::TOwned<TKwLogBase> log(NewLogger());
  log->SetLogFile(path);
  log->SetFormatting(kwlfXML);
  log->WriteAsString(L"S", L"S-0");
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> writers;
  bool queued = true;
  {
    vcl::TCriticalSectionGuard hold(*LogFileLock);
    for (int i = 0; i < kWriters && queued; ++i) {
      writers.emplace_back([&, i] {
        try {
          log->WriteAsString(L"W", L"W-" + std::to_wstring(i));
        } catch (const vcl::Exception& e) {
          errors[i] = vcl::ToUtf8(std::wstring(e.ClassName()) + L": " + e.Message());
        }
      });
      queued = WaitForPending({path, kwlfXML}, i + 1);
    }
    DeleteFileW(path.c_str());
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
  }
  for (auto& w : writers) w.join();
  ASSERT_TRUE(queued) << "a writer did not come in";
  const std::string expected = "EFCreateError: Cannot create file \"" + vcl::ToUtf8(path) + "\"";
  for (const std::string& e : errors) EXPECT_EQ(e.rfind(expected, 0), 0u) << e;

  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  writers.clear();
  for (int t = 0; t < kWriters; ++t)
    writers.emplace_back([&, t] {
      const std::wstring name = L"T" + std::to_wstring(t);
      for (int i = 0; i < 100; ++i) log->WriteAsString(name, name + L"-" + std::to_wstring(i));
    });
  for (auto& w : writers) w.join();
  std::map<std::string, int> counts;
  for (int t = 0; t < kWriters; ++t) counts["T" + std::to_string(t)] = 100;
  ExpectEachOnceInOrder(ParseXmlLog(kwtest::ReadFileBytes(path)), counts);
}

// Another opener holds the log for longer than the retry: the first sequence waits it out
// with the writers queued behind it and fails for all of them at once, not once each.
TEST(GroupCommit, WritersQueuedDuringTheRetryShareItsError) {
  constexpr int kWriters = 6;
  const std::wstring path = kwtest::ScratchDir(L"retry") + L"held.log";
  kwtest::WriteFileBytes(path, "old");
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  vcl::TOwned<TKwLogBase> log(NewLogger());
  log->SetLogFile(path);
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> writers;
  const auto start = std::chrono::steady_clock::now();
  bool queued = true;
  for (int i = 0; i < kWriters && queued; ++i) {
    writers.emplace_back([&, i] {
      try {
        log->WriteAsString(L"W", L"w");
      } catch (const vcl::Exception& e) {
        errors[i] = vcl::ToUtf8(std::wstring(e.ClassName()) + L": " + e.Message());
      }
    });
    queued = WaitForPending({path, kwlfText}, i + 1);
  }
  for (auto& w : writers) w.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  CloseHandle(holder);
  ASSERT_TRUE(queued) << "a writer did not come in";
  const std::string expected = "EFOpenError: Cannot open file \"" + vcl::ToUtf8(path) + "\"";
  for (const std::string& e : errors) EXPECT_EQ(e.rfind(expected, 0), 0u) << e;
  EXPECT_LT(seconds, 2 * KwLShareRetryMs / 1000.0) << "the queued writers retried on their own";
  EXPECT_EQ(kwtest::ReadFileBytes(path), "old");
}

// Two processes at once, released together by one event: every write goes in, in turns the
// log's lock across processes gives, without a sharing violation retried between them.
TEST(Concurrency, TwoProcessesWritingOneLog) {
  constexpr int kEntries = 2000;
  const std::wstring path = KnownPath("KW_PROCESSES_XML");
  const char* exe = std::getenv("KW_CORE_LOG_WRITER");
  ASSERT_TRUE(exe && *exe) << "KW_CORE_LOG_WRITER is not set";
  const std::wstring gate = L"kwlog-writers-" + std::to_wstring(GetCurrentProcessId());
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, gate.c_str());
  HANDLE ready[] = {CreateEventW(nullptr, TRUE, FALSE, (gate + L"-A").c_str()),
                    CreateEventW(nullptr, TRUE, FALSE, (gate + L"-B").c_str())};
  auto start = [&](const wchar_t* tag) {
    const std::wstring command = L"\"" + kwtest::WinPath(exe) + L"\" write \"" + path + L"\" " +
                                 std::to_wstring(kEntries) + L" " + tag + L" " + gate + L" xml";
    return std::async(std::launch::async, [command] { return kwtest::RunProcess(command); });
  };
  auto a = start(L"A"), b = start(L"B");
  EXPECT_EQ(WaitForMultipleObjects(2, ready, TRUE, 60000), WAIT_OBJECT_0) << "writers not ready";
  SetEvent(go);
  const kwtest::TRunResult results[] = {a.get(), b.get()};
  for (HANDLE h : {go, ready[0], ready[1]}) CloseHandle(h);
  for (const kwtest::TRunResult& r : results) {
    ASSERT_TRUE(r.Started);
    EXPECT_EQ(r.ExitCode, 0u);
    EXPECT_EQ(r.Output.substr(0, r.Output.find_first_of("\r\n")), "ok=2000 raised=0 retries=0")
        << r.Output;
  }
  const std::vector<TEntry> entries = ParseXmlLog(kwtest::ReadFileBytes(path));
  ExpectEachOnceInOrder(entries, {{"A", kEntries}, {"B", kEntries}});
  int turns = 0;
  for (size_t i = 1; i < entries.size(); ++i) turns += entries[i].Name != entries[i - 1].Name;
  std::printf("two processes: the log changed hands %d times\n", turns);
}

}  // namespace
}  // namespace kwlog
